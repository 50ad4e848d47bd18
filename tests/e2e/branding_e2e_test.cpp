// What the real program draws in its top row, read back from the screen.

#include "program_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Pixels in the logo's place, 128 by 64 at the top centre below 10 pixels of padding.
template <typename Test> int count_in_logo_area(x_window window, Test test)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    int count = 0;
    for (int y = 10; y < 10 + 64; ++y)
        for (int x = width / 2 - 64; x < width / 2 + 64; ++x)
            count += test(pixels.at(static_cast<std::size_t>(y) * width + x));
    return count;
}

bool is_blue(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return b > r + 60 && b > g + 30;
}

bool is_red(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r > 180 && g < 90 && b < 90;
}

class StartedWhereTheImagesAre : public Program {
    std::filesystem::path working_directory() override
    {
        return PENDRAVEX_SOURCE_DIR;
    }
};

TEST_F(StartedWhereTheImagesAre, DrawsTheLogo)
{
    EXPECT_GT(count_in_logo_area(window, is_blue), 500) << "the logo's blue mark and lettering";
    EXPECT_EQ(count_in_logo_area(window, is_red), 0);
}

TEST_F(Program, StartedElsewhereDrawsTheRedNotice)
{
    EXPECT_GT(count_in_logo_area(window, is_red), 20);
}

// Run by tests/package/check-deb with the program unpacked from the package
// under a temporary root.
class PackagedProgram : public Program {
    void SetUp() override
    {
        const char* binary = std::getenv("PENDRAVEX_PACKAGED_BINARY");
        if (!binary)
            GTEST_SKIP() << "set PENDRAVEX_PACKAGED_BINARY to the unpacked package's program";
        set_program_binary(binary);
        Program::SetUp();
    }
};

TEST_F(PackagedProgram, FindsItsImagesFromAnyWorkingDirectory)
{
    EXPECT_GT(count_in_logo_area(window, is_blue), 500);
    EXPECT_EQ(count_in_logo_area(window, is_red), 0);
}

} // namespace
