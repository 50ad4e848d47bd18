#pragma once

// Clicks through a desktop's emulated-input server, with libei, on the
// socket that its RemoteDesktop portal hands out (ConnectToEIS). Events go
// over that socket with no answer awaited, in order, straight to the
// compositor. One thread at a time: the portal's clicks take turns with
// its watching thread.

#include <chrono>

// Whether this build can click this way (it needs libei at build time).
// Asking the portal for the socket ends its D-Bus clicks, so it is asked
// only where this is true.
bool can_click_through_ei();

// Takes the socket, says who the program is, and waits, up to time_limit,
// until the server offers a device with buttons and emulation on it has
// begun. False if it does not (the socket is then closed).
bool open_ei_mouse(int socket, std::chrono::milliseconds time_limit);

// What to poll for the server's messages.
int ei_mouse_socket();

// Reads what the server has sent (its device paused or resumed, or it let
// go of the program), once its socket is readable. False once it has let
// go.
bool read_ei_mouse();

// A press and a release of the left button, each a frame of its own, on
// the device while the server has it resumed; nothing while it is paused.
void click_ei();
