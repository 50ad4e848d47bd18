/*
 * Checks how resource_path picks its base directory, the packaged one if set and otherwise the
 * working directory. The working directory belongs to the whole process, so the fixture saves it,
 * moves to the temporary directory and restores it after each test.
 */
#include "fake_platform.h"

#include "resources/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

class ResourcePath : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_fakes();
        original = fs::current_path();
        fs::current_path(fs::temp_directory_path());
    }
    void TearDown() override
    {
        fs::current_path(original);
        set_packaged_dir(std::nullopt);
    }
    fs::path original;
};

TEST_F(ResourcePath, JoinsTheAbsoluteWorkingDirectoryWithoutTestingExistence)
{
    // Read back rather than taken from temp_directory_path, because the system may spell the same
    // directory differently, for instance with symbolic links resolved.
    fs::path cwd = fs::current_path();
    struct {
        const char* relative;
        fs::path expected;
    } cases[] = {
        {"images/lgfin.png", cwd / "images" / "lgfin.png"},
        {"images/bond.ico", cwd / "images" / "bond.ico"},
        {"no/such/file.png", cwd / "no" / "such" / "file.png"},
    };
    for (const auto& c : cases) {
        fs::path got = resource_path(c.relative);
        EXPECT_TRUE(got.is_absolute()) << c.relative;
        EXPECT_EQ(got, c.expected) << c.relative;
    }
}

TEST_F(ResourcePath, FollowsTheWorkingDirectory)
{
    fs::path other = fs::temp_directory_path() / "pendravex-resource-test";
    fs::create_directories(other);
    fs::current_path(other);
    EXPECT_EQ(resource_path("images/lgfin.png"), fs::current_path() / "images/lgfin.png");
    // Leaves the directory before removing it, since some systems refuse to delete a current
    // directory.
    fs::current_path(original);
    fs::remove(other);
}

TEST_F(ResourcePath, PrefersThePackagedDirectoryWhenThereIsOne)
{
    set_packaged_dir(fs::path("/opt/pendravex/share"));
    EXPECT_EQ(resource_path("images/lgfin.png"), fs::path("/opt/pendravex/share/images/lgfin.png"));
    // The packaged directory comes in as an argument here, so nullopt gives the working directory
    // even while the fake still has one set.
    EXPECT_EQ(resource_base_directory(std::nullopt), fs::current_path());
    EXPECT_EQ(resource_base_directory(fs::path("/x")), fs::path("/x"));
}

} // namespace
