// The X11 listener's keys: an X keysym to the key the actions know.

#include "hotkeys/keys_x11.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

TEST(KeysX11, OnlyTheFunctionKeysAreFunctionKeys)
{
    struct keysym_case {
        unsigned long keysym;
        unsigned number; // 0: no key
    } cases[] = {{XK_F1, 1},        {XK_F5, 5},
                 {XK_F9, 9},        {XK_F24, 24},
                 {XK_F25, 0},       {XK_F35, 0},
                 {XK_F1 - 1, 0},    {XK_KP_F1, 0},
                 {XK_a, 0},         {XK_5, 0},
                 {XK_Control_L, 0}, {XK_Shift_R, 0},
                 {XK_KP_5, 0},      {0 /* NoSymbol */, 0},
                 {~0ul, 0}};
    for (const keysym_case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(function_key_of_keysym(c.keysym)), c.number) << std::hex << c.keysym;
}

} // namespace
