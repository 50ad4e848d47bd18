#pragma once

// The faithful sender's ways of clicking. Each open_ call sets its way up
// and says whether it can click; each click_ call presses and releases the
// left button once.

// The remote-desktop portal: a session of the sender's own (the desktop
// asks, as for any program); through_ei takes the compositor's
// emulated-input socket that the portal hands out.
bool open_portal_session(bool through_ei);
void click_through_portal();

// libei on the socket the portal handed out, where the benchmark was built
// with libei: true once a device with buttons is resumed and emulation on
// it has begun.
bool open_input_server(int socket);
void click_through_input_server();

// The wlroots virtual pointer, on a Wayland connection of the sender's own.
bool open_virtual_pointer();
void click_through_virtual_pointer();

// KWin's fake input, on a Wayland connection of the sender's own (KWin lists
// it only to a program whose desktop entry asks for it).
bool open_fake_input();
void click_through_fake_input();
