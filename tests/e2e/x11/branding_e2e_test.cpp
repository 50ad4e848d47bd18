// What the real program draws in its top row, read back from the screen.

#include "program_fixture.h"
#include "screen_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class StartedWhereTheImagesAre : public Program {
    std::filesystem::path working_directory() override
    {
        return PENDRAVEX_SOURCE_DIR;
    }
};

TEST_F(StartedWhereTheImagesAre, DrawsTheLogo)
{
    await_logo_area_drawn(window);
    EXPECT_GT(count_in_logo_area(window, is_blue), 500) << "the logo's blue mark and lettering";
    EXPECT_EQ(count_in_logo_area(window, is_red), 0);
}

TEST_F(Program, StartedElsewhereDrawsTheRedNotice)
{
    await_logo_area_drawn(window);
    EXPECT_GT(count_in_logo_area(window, is_red), 20);
}

// Run by tests/package/check-deb with the program unpacked from the package
// under a temporary root.
class PackagedProgram : public Program {
    void SetUp() override
    {
        const char* binary = std::getenv("PENDRAVEX_PACKAGED_BINARY");
        ASSERT_NE(binary, nullptr) << "set PENDRAVEX_PACKAGED_BINARY to the unpacked package's program";
        set_program_command({binary});
        Program::SetUp();
    }
};

TEST_F(PackagedProgram, FindsItsImagesFromAnyWorkingDirectory)
{
    await_logo_area_drawn(window);
    EXPECT_GT(count_in_logo_area(window, is_blue), 500);
    EXPECT_EQ(count_in_logo_area(window, is_red), 0);
}

} // namespace
