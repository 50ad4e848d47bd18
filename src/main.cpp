// Pendravex clicks the left mouse button at the pointer, again and again,
// with a random wait between clicks drawn from the two numbers in its window.
// main is the start-up sequence, one call per step.

#include "engine/engine.h"
#include "engine/mouse.h"
#include "hotkeys/hotkeys.h"
#include "resources/branding.h"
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
    stop_clicking(); // the running flag starts out cleared
    start_listener();
    create_window();
    set_window_icon();
    add_logo_row();
    add_click_notice_row();
    add_control_rows();
    show_window();
    ask_desktop_for_permissions();
    run_event_loop();
    // Workers may be asleep mid-run; end now, before any of them wakes to
    // click or touches a global that is being destroyed.
    std::_Exit(0);
}
