// The X11 key listener: XInput2 raw key events from the root window, on an
// X connection of the listener's own. Raw events report every key press on
// the display without taking it, so F5 and F9 still reach the focused program
// (a key grab would swallow them).

#include "listener_x11.h"
#include "hotkeys.h"
#include "keys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <thread>

namespace {

void listen(Display* display, int xi_opcode)
{
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xi_opcode || !XGetEventData(display, cookie))
            continue;
        if (cookie->evtype == XI_RawKeyPress) {
            // Every key the user types passes through here. It is compared
            // with F5 and F9 and then forgotten: nothing about it is kept,
            // logged or sent anywhere. Level 0 of group 0 is the key's own
            // whatever the modifiers, so Shift+F9 still reads F9.
            auto* raw = static_cast<XIRawEvent*>(cookie->data);
            KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(raw->detail), 0, 0);
            on_press(function_key_of_keysym(keysym));
        }
        XFreeEventData(display, cookie);
    }
}

} // namespace

way_outcome start_x11_listener(const desktop_session&)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {way_state::failed, "cannot open the X display"};
    int xi_opcode = 0;
    int first_event = 0;
    int first_error = 0;
    int major = 2;
    int minor = 2; // from 2.1 on, raw events reach the root window even during grabs
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode, &first_event, &first_error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return {way_state::failed, "the X display lacks XInput 2.2"};
    }
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof(mask_bits), mask_bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    try {
        std::thread(listen, display, xi_opcode).detach();
    } catch (...) {
        XCloseDisplay(display);
        return {way_state::failed, "no thread to listen on"};
    }
    return {way_state::opened};
}
