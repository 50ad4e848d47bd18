// Built without libei: the faithful sender clicks over D-Bus only.

#include "faithful_sender.h"

bool open_input_server(int)
{
    return false;
}

void click_through_input_server() {}
