/*
 * Numbers function keys by their distance from VK_F1; other codes give no_key.
 */
#include "keys_win32.h"

#include <windows.h>

function_key function_key_of_virtual_key(unsigned long virtual_key)
{
    // VK_F1 to VK_F24 are consecutive.
    if (virtual_key < VK_F1 || virtual_key > VK_F24)
        return no_key;
    // VK_F5 is VK_F1 + 4, so it gives 5.
    return function_key{static_cast<unsigned char>(virtual_key - VK_F1 + 1)};
}
