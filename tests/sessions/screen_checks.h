#pragma once

// Reading the top row of the program's window back from the screen.

#include "x_session.h"

#include <chrono>
#include <thread>

// Pixels in the logo's place, 128 by 64 at the top centre below 10 pixels
// of padding; -1 if the window could not be read (it is not shown).
template <typename Test> int count_in_logo_area(x_window window, Test test)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    if (pixels.empty())
        return -1;
    int count = 0;
    for (int y = 10; y < 10 + 64; ++y)
        for (int x = width / 2 - 64; x < width / 2 + 64; ++x)
            count += test(pixels.at(static_cast<std::size_t>(y) * width + x));
    return count;
}

inline bool is_blue(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return b > r + 60 && b > g + 30;
}

inline bool is_red(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r > 180 && g < 90 && b < 90;
}

// Waits, up to 10 s, until the window has drawn the logo or the red notice
// in its place: a window is shown a moment before it is painted, longer on
// a busy machine.
inline void await_logo_area_drawn(x_window window)
{
    for (int i = 0; i < 100; ++i) {
        if (count_in_logo_area(window, is_blue) > 500 || count_in_logo_area(window, is_red) > 20)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
