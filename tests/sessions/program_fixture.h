#pragma once

// The real program on a virtual X server. A window of the test's own lies
// under the pointer and records the clicks that really arrive.

#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// The intervals between clicks from index first on, in milliseconds.
inline std::vector<long> intervals_from(const std::vector<x_time>& clicks, std::size_t first)
{
    std::vector<long> gaps;
    for (std::size_t i = first + 1; i < clicks.size(); ++i)
        gaps.push_back(static_cast<long>(clicks[i] - clicks[i - 1]));
    return gaps;
}

inline std::size_t count_after(const std::vector<x_time>& clicks, x_time moment)
{
    return std::count_if(clicks.begin(), clicks.end(), [&](x_time t) { return t > moment; });
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override
    {
        open_session();
        window = launch_program(working_directory());
        ASSERT_NE(window, 0u) << "the program's window did not appear: " << describe_missing_window();
        focus(window);
    }

    void TearDown() override
    {
        kill_program();
    }

    // Sets a fixed wait (the focus starts in the delay field, the variance
    // follows), then hands the focus back to the test's window, where the
    // clicks and the key presses go.
    void set_fixed_wait_and_focus_target(const std::string& wait_ms)
    {
        replace_field_text(wait_ms);
        press_key("Tab");
        replace_field_text("0");
        focus_target();
    }

    // Where the program starts: by default a directory without images.
    virtual std::filesystem::path working_directory()
    {
        return std::filesystem::temp_directory_path();
    }

    x_window window = 0u;
};
