#include "mouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

// The mouse has an X connection of its own, used only by click workers.
namespace {

Display* mouse_display = nullptr;

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "pendravex: %s\n", what);
    std::exit(1);
}

} // namespace

void create_mouse()
{
    // A worker that wakes outdated may still be finishing a click while a
    // new worker clicks, so the connection is shared by two threads at times.
    if (!XInitThreads())
        die("cannot make Xlib thread-safe");
    mouse_display = XOpenDisplay(nullptr);
    if (!mouse_display)
        die("cannot open the X display (is DISPLAY set?)");
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(mouse_display, &event_base, &error_base, &major, &minor))
        die("the X display lacks the XTEST extension, which synthetic clicks need");
}

void click_left_button()
{
    XTestFakeButtonEvent(mouse_display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(mouse_display, Button1, False, CurrentTime);
    XFlush(mouse_display);
}
