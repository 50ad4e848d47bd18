#pragma once

// The session the program runs in, as the two choosers (mouse/mouse_linux.cpp
// and hotkeys/listener_linux.cpp) see it: probed once, at start-up, and
// handed to each way to click and to hear keys as it is opened.

#include <string_view>

struct desktop_session {
    bool wayland; // a Wayland compositor answers
};

// The session, probed at the first call.
const desktop_session& probe_session();

// What came of opening one way to click or to hear keys in the session.
enum class way_state {
    opened,      // it works: the chooser looks no further
    not_offered, // the session has no such way
    failed,      // it is offered, but did not open
};
struct way_outcome {
    way_state state;
    const char* why = "";            // where it failed, what to say on standard error
    std::u16string_view notice = {}; // where the user must know of it, what the window says
};
