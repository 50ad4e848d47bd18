#pragma once

// F5 and F9 on an X display: XInput 2 raw key events (in a Wayland session,
// those that reach XWayland windows).

// Starts listening on a thread of its own. Without a display or the
// extension, nothing.
void start_x11_listener();
