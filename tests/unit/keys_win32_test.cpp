// The Windows listener's keys: a virtual-key code to the key the actions
// know.

#include "hotkeys/keys_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(KeysWin32, OnlyTheFunctionKeysAreFunctionKeys)
{
    struct virtual_key_case {
        unsigned long virtual_key;
        unsigned number; // 0: no key
    } cases[] = {{VK_F1, 1},     {VK_F5, 5}, {VK_F9, 9}, {VK_F24, 24},    {VK_F24 + 1, 0},
                 {VK_F1 - 1, 0}, {'A', 0},   {'5', 0},   {VK_NUMPAD5, 0}, {VK_CONTROL, 0},
                 {VK_LSHIFT, 0}, {0, 0},     {~0ul, 0}};
    for (const virtual_key_case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(function_key_of_virtual_key(c.virtual_key)), c.number)
            << std::hex << c.virtual_key;
}

} // namespace
