#pragma once

// The Windows listener's keys as the actions know them.

#include "engine/actions.h"

// The function key of a Windows virtual-key code, or no_key. Virtual keys
// carry no modifiers: Shift+F9 is F9.
function_key function_key_of_virtual_key(unsigned long virtual_key);
