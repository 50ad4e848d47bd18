// Clicks on Windows: SendInput, the one way there is, so no choice to make.

#include "engine/mouse.h"

#include <windows.h>

void create_mouse()
{
    // SendInput needs no connection or handle.
}

std::u16string_view reason_clicks_cannot_be_sent()
{
    return {};
}

bool awaits_permission_to_click()
{
    return false;
}

void click_left_button()
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Blocked only by a program of higher integrity (one run as
    // administrator); there is nothing to do about that here.
    SendInput(2, inputs, sizeof(INPUT));
}
