// The real integrity reading, as the Windows build ships it (the tests'
// build of the program stands in for it, so that the end-to-end tests can
// set levels): the process's own level is one a program runs at, and a
// window of the process's own reads the same.

#include "mouse/integrity.h"
#include "mouse/integrity_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(IntegrityWin32, TheOwnLevelIsAKnownOneAndAnOwnWindowReadsTheSame)
{
    std::uint32_t own = read_own_integrity();
    // A test runner is never untrusted, which could not open a window.
    EXPECT_TRUE(own == low_integrity || own == medium_integrity || own == high_integrity ||
                own == system_integrity)
        << std::hex << own << " is none of the levels a program runs at";

    // A message-only window: it needs no display.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(read_window_integrity(window), own);
    DestroyWindow(window);
    EXPECT_EQ(read_window_integrity(nullptr), std::nullopt) << "no window, no level";
}

} // namespace
