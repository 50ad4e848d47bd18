// From a key press to its action: the listeners (listener_*.cpp) call
// on_press for every key, and on_press posts the action of F5 or F9 to the
// UI thread, as the buttons would run it there.

#include "hotkeys.h"

#include "engine/ui.h"

void on_press(function_key key)
{
    // A press before the window exists, or while it closes, cannot be
    // posted; it is dropped, and so is any other failure, so that the
    // listener keeps delivering presses.
    try {
        if (const action* pressed = action_for_key(key))
            post_to_ui(pressed->run);
    } catch (...) {
    }
}
