#include "desktop_permissions.h"

// Windows asks nothing before a program clicks or hears keys.
void ask_desktop_for_permissions() {}
