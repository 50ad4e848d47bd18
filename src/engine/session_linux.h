#pragma once

// What kind of Linux session the program runs in, as create_mouse found it
// at start-up.

// Whether a Wayland compositor answered (whether or not X11 runs beside it).
bool is_wayland_session();
