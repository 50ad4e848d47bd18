#pragma once

// The faithful sender's way to the compositor's emulated-input server
// (libei), where the benchmark was built with libei.

// Takes the socket the portal handed out; true once a device with buttons
// is resumed and emulation on it has begun.
bool open_input_server(int socket);

// A press and a release of the left button, each a frame of its own.
void click_through_input_server();
