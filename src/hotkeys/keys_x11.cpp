#include "keys_x11.h"

#include <X11/keysym.h>

function_key function_key_of_keysym(unsigned long keysym)
{
    // XK_F1 to XK_F35 are consecutive; the actions know F1 to F24.
    if (keysym < XK_F1 || keysym >= XK_F1 + last_function_key)
        return no_key;
    return function_key{static_cast<unsigned char>(keysym - XK_F1 + 1)};
}
