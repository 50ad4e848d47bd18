// Pendravex clicks the left mouse button at the pointer, again and again,
// with a random wait between clicks drawn from the two numbers in its window.
// main is the start-up sequence, one call per step; start reading here.
//
// The rooms, from the ground up, each one library that links only the
// rooms below it (src/ROOM/CMakeLists.txt): engine/ (the running flag, the
// worker, the waits and texts, and what they ask of the window, ui.h),
// portal/ (the desktop portals over D-Bus), resources/ (finding and
// resizing the images), mouse/ (the ways to click, and the one chooser of
// them), hotkeys/ (the ways to hear F5 and F9, and their chooser), and
// window/ on top (the window and its rows, asking the desktop, one
// instance).
//
// The threads: the UI thread runs this sequence and then the event loop,
// and owns every widget. The key listener's thread hears F5 and F9. Each
// click worker clicks one run. On Linux, the portal's threads ask the
// desktop and then watch what it says (one for clicks, one for the hot
// keys). Every thread but the UI thread reaches the window one way only,
// post_to_ui.

#include "engine/engine.h"
#include "engine/mouse.h"
#include "hotkeys/listener.h"
#include "window/branding.h"
#include "window/desktop_permissions.h"
#include "window/single_instance.h"
#include "window/window.h"

#include <cstdlib>

int main()
{
    // A second launch hands over to the running Pendravex, which comes
    // forward, and ends before it asks the desktop for anything.
    if (!claim_single_instance())
        std::_Exit(0);
    create_mouse();
    // The running flag needs no step of its own: it is false from the start
    // (engine.cpp).
    start_listener();
    create_window();
    set_window_icon();
    add_logo_row();
    add_notice_row();
    add_control_rows();
    show_window();
    ask_desktop_for_permissions();
    run_event_loop();
    // Workers may be asleep mid-run; end now, before any of them wakes to
    // click or touches a global that is being destroyed.
    std::_Exit(0);
}
