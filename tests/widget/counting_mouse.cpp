#include "counting_mouse.h"

#include "engine/mouse.h"

#include <atomic>

namespace {
std::atomic<int> clicks{0};
}

void create_mouse() {}

bool awaits_permission_to_click()
{
    return false;
}

void click_left_button()
{
    ++clicks;
}

int counted_clicks()
{
    return clicks.load();
}
