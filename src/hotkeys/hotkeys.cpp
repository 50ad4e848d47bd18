#include "hotkeys.h"

#include "engine/engine.h"
#include "window/window.h"

void on_press(std::string_view key)
{
    // A press before the window exists, or while it closes, cannot be
    // posted; it is dropped, and so is any other failure, so that the
    // listener keeps delivering presses.
    try {
        if (key == "F5")
            post_to_ui(start_clicking);
        else if (key == "F9")
            post_to_ui(stop_clicking);
    } catch (...) {
    }
}
