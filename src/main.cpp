// Pendravex clicks the left mouse button at the pointer, again and again,
// with a random wait between clicks drawn from the two numbers in its window.
// main is the start-up sequence, one call per step.

#include "engine/engine.h"
#include "engine/mouse.h"
#include "hotkeys/hotkeys.h"
#include "resources/branding.h"
#include "window/window.h"

#include <cstdlib>

int main()
{
    create_mouse();
    stop_clicking(); // the running flag starts out cleared
    start_listener();
    create_window();
    set_window_icon();
    add_logo_row();
    add_click_notice_row();
    add_control_rows();
    run_event_loop();
    // Workers may be asleep mid-run; end now, before any of them wakes to
    // click or touches a global that is being destroyed.
    std::_Exit(0);
}
