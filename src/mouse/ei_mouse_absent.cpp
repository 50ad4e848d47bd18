// Builds without libei (Debian 12): the portal's D-Bus clicks only.

#include "ei_mouse.h"

#include <unistd.h>

bool can_click_through_ei()
{
    return false;
}

bool open_ei_mouse(int socket, std::chrono::milliseconds)
{
    close(socket);
    return false;
}

int ei_mouse_socket()
{
    return -1;
}

bool read_ei_mouse()
{
    return false;
}

void click_ei() {}
