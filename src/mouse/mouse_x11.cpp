// Clicks through XTest, on an X connection of the mouse's own, used only by
// click workers.

#include "mouse_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* mouse_display = nullptr;

} // namespace

way_outcome open_x11_mouse(const desktop_session&)
{
    // A worker that wakes outdated may still be finishing a click while a
    // new worker clicks, so the connection is shared by two threads at times.
    if (!XInitThreads())
        return {way_state::failed, "cannot make Xlib thread-safe"};
    mouse_display = XOpenDisplay(nullptr);
    if (!mouse_display)
        return {way_state::failed, "cannot open the X display"};
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(mouse_display, &event_base, &error_base, &major, &minor))
        return {way_state::failed, "the X display lacks the XTEST extension, which synthetic clicks need"};
    return {way_state::opened};
}

void click_x11()
{
    XTestFakeButtonEvent(mouse_display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(mouse_display, Button1, False, CurrentTime);
    XFlush(mouse_display);
}
