/*
 * Drives a test from the X server's side: it launches the program under test, sends it synthetic
 * pointer and key input, and records what a window of its own, the target, receives. open_session
 * comes first, since the display connection and the target it makes are shared by the functions
 * that speak X. launch_program then forks the program and polls the window tree until its window
 * is shown. Button presses and keys reach the target as X events; drain_events files them into
 * lists that collect_clicks and keys_received_by_target return. One program is tracked at a time,
 * through its process id.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

Display* display = nullptr;
Window target = None;
std::vector<std::string> program_command{PENDRAVEX_BINARY};
pid_t program = -1;
// Stays -1 until program_is_running reaps a program that has ended; it then keeps that status
// until another is reaped.
int program_status = -1;
// Server timestamps of button 1 presses on the target, in order of arrival. Nothing here empties
// the list, so a caller that wants only new clicks has to remember the earlier count.
std::vector<Time> clicks;
std::vector<std::string> target_keys;
// How long a launch waits for the program's window, and when the last began.
constexpr std::chrono::seconds launch_limit{180};
std::chrono::steady_clock::time_point launched;

void drain_events();

// Added after each key step. A plain press_key pauses once, 15 ms by default; one with modifiers
// pauses three times, 45 ms.
std::chrono::milliseconds typing_pause{15};

void sync_keys()
{
    // The round trip makes the server handle the faked keys before the pause starts; without it
    // they could still sit in Xlib's output buffer.
    XSync(display, False);
    drain_events();
    // Give the program's event loop a moment, as a typist's pace would.
    std::this_thread::sleep_for(typing_pause);
}

// Gives the physical key only, with no Shift: "A" and "a" come to the same key on a usual layout,
// so a caller that wants the capital must pass a Shift modifier. Names are X keysym names, as
// "End" or "Control_L".
KeyCode keycode_of(const char* name)
{
    KeySym keysym = XStringToKeysym(name);
    KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0)
        throw std::runtime_error(std::string("no key for ") + name);
    return code;
}

// Every mapped window below parent with this title.
void collect_shown_windows(Window parent, const std::string& title, std::vector<Window>& found)
{
    Window root_return = None;
    Window parent_return = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (window_title(children[i]) == title && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found.push_back(children[i]);
        // The search goes on below a window that matched too, so a titled window inside another of
        // the same title counts as well.
        collect_shown_windows(children[i], title, found);
    }
    if (children)
        XFree(children);
}

// Depth first, stopping at the first match, and unlike collect_shown_windows it accepts a window
// that is not mapped. describe_missing_window relies on that difference.
Window find_window_titled(Window parent, const std::string& title)
{
    Window root_return = None;
    Window parent_return = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        if (window_title(children[i]) == title)
            found = children[i];
        else
            found = find_window_titled(children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// Reads every event waiting now and records the target's button presses.
void drain_events()
{
    // XPending also flushes the output and returns 0 when nothing waits, so XNextEvent never
    // blocks here.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress && event.xbutton.window == target && event.xbutton.button == Button1)
            clicks.push_back(event.xbutton.time);
        if (event.type == KeyPress && event.xkey.window == target) {
            // Index 0 is the key's unshifted symbol, and modifiers are keys like others: Control_L
            // with a arrives as "Control_L", then "a". A key without a symbol has a null name,
            // which must not reach std::string, so it is recorded as an empty one.
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            target_keys.push_back(name ? name : "");
        }
    }
}

XErrorHandler default_error_handler = nullptr;

// Other clients' windows (a starting program's splash or dialog) may vanish
// while the test walks the window tree; asking about one that is gone fails
// with BadWindow, which is no fault of the program under test.
int on_x_error(Display* d, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    // A window captured just as it is unmapped cannot be read (BadMatch):
    // the capture comes back empty and the test says what it missed.
    if (error->error_code == BadMatch && error->request_code == X_GetImage)
        return 0;
    // Xlib's own handler ends the process, so an X error not let through above stops the test run.
    return default_error_handler(d, error);
}

} // namespace

void open_session()
{
    if (display)
        return;
    display = XOpenDisplay(nullptr);
    if (!display)
        throw std::runtime_error("cannot open the X display");
    default_error_handler = XSetErrorHandler(on_x_error);
    int screen = DefaultScreen(display);
    target = XCreateSimpleWindow(display, RootWindow(display, screen), 500, 100, 600, 600, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    // PropertyChangeMask is what server_time waits on: without it the PropertyNotify would not
    // come and that call would block.
    XSelectInput(display, target, ButtonPressMask | KeyPressMask | PropertyChangeMask);
    XStoreName(display, target, "click target");
    XMapRaised(display, target);
    XSync(display, False);
    // The middle of the 600 by 600 target, so that clicks made at the pointer land in it from the
    // start.
    XWarpPointer(display, None, target, 0, 0, 0, 0, 300, 300);
    XSync(display, False);
}

void set_program_command(const std::vector<std::string>& command)
{
    program_command = command;
}

Window launch_program(const std::string& dir, const char* key_during_start)
{
    program = fork();
    if (program == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        for (auto& word : program_command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent; the parent sees status 127 and stops waiting early.
        _exit(127);
    }
    if (program < 0)
        throw std::runtime_error("fork failed");
    // A Wine program's first start in a new prefix, on a machine busy with
    // other builds, has been seen to take more than half a minute.
    launched = std::chrono::steady_clock::now();
    auto give_up = launched + launch_limit;
    while (std::chrono::steady_clock::now() < give_up && program_is_running()) {
        // Pressed anew on every round, so that the key falls at many moments of the program's
        // start, before its window is shown.
        if (key_during_start)
            press_key(key_during_start);
        Window window = find_mapped_window("Pendravex");
        if (window != None) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it settle
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return None;
}

std::string describe_missing_window()
{
    auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - launched);
    std::string state = "waited " + std::to_string(waited.count()) + " s (at most " +
                        std::to_string(launch_limit.count()) +
                        ") for a window titled \"Pendravex\" to be shown: ";
    // program_is_running runs before program_status is read, and it is what fills in the status of
    // a program that has just ended.
    state += program_is_running() ? "the program runs on"
                                  : "the program ended with exit code " + std::to_string(program_status);
    // Shown windows are asked for first, because find_window would find those too and report them
    // as not shown.
    if (find_mapped_window("Pendravex") != None)
        return state + ", and a window titled \"Pendravex\" is shown";
    if (find_window("Pendravex") != None)
        return state + ", with a window titled \"Pendravex\" made but not shown";
    return state + ", with no window titled \"Pendravex\"";
}

bool program_is_running()
{
    // Also keeps -1 from waitpid, for which it means any child.
    if (program <= 0)
        return false;
    int status = 0;
    pid_t done = waitpid(program, &status, WNOHANG);
    if (done == program) {
        program = -1;
        // Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137. The
        // child can be reaped only once, so the status is saved here and program is cleared.
        program_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool await_program_exit(std::chrono::milliseconds timeout)
{
    auto give_up = std::chrono::steady_clock::now() + timeout;
    while (program_is_running()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int program_pid()
{
    return program_is_running() ? program : -1;
}

void set_typing_pause(std::chrono::milliseconds pause)
{
    typing_pause = pause;
}

// Current only after program_is_running, or a function that calls it such as await_program_exit,
// has noticed the end.
int program_exit_status()
{
    return program_status;
}

void kill_program()
{
    if (program_is_running()) {
        kill(program, SIGKILL);
        // Reaps the killed child so that no zombie stays; this status is not kept in
        // program_status.
        waitpid(program, nullptr, 0);
    }
    program = -1;
}

int window_width(Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) ? attributes.width : -1;
}

int window_height(Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) ? attributes.height : -1;
}

std::string window_title(Window window)
{
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Only _NET_WM_NAME of type UTF8_STRING counts. A window without it gets an empty title, and
    // so does the target as open_session makes it, since XStoreName sets WM_NAME. The length 1024
    // is in 32-bit units, so at most 4096 bytes are read.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return title;
}

Window find_window(const std::string& title)
{
    return find_window_titled(DefaultRootWindow(display), title);
}

Window find_mapped_window(const std::string& title)
{
    std::vector<Window> found;
    collect_shown_windows(DefaultRootWindow(display), title, found);
    return found.empty() ? None : found.front();
}

int count_shown_windows(const std::string& title)
{
    std::vector<Window> found;
    collect_shown_windows(DefaultRootWindow(display), title, found);
    return static_cast<int>(found.size());
}

Window focused_window()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // PointerRoot is a special value, not a window to be queried, so it is reported like no focus
    // at all.
    return focus == PointerRoot ? None : focus;
}

void put_pointer_on(Window window)
{
    put_pointer_at(window, window_width(window) / 2, window_height(window) / 2);
}

void put_pointer_at(Window window, int x, int y)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
}

void click_pointer()
{
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XSync(display, False);
}

void focus_target()
{
    focus(target);
}

std::vector<std::string> keys_received_by_target()
{
    XSync(display, False);
    drain_events();
    return target_keys;
}

// The window must be viewable: otherwise the server answers BadMatch, which on_x_error passes on
// to the default handler.
void focus(Window window)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void press_key(const char* keysym_name, const std::vector<const char*>& modifiers)
{
    // As a person types: the modifiers go down, and are still down, seen by
    // everyone, when the key comes; they come up after it.
    for (const char* modifier : modifiers)
        XTestFakeKeyEvent(display, keycode_of(modifier), True, CurrentTime);
    if (!modifiers.empty())
        sync_keys();
    KeyCode code = keycode_of(keysym_name);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (!modifiers.empty())
        sync_keys();
    for (const char* modifier : modifiers)
        XTestFakeKeyEvent(display, keycode_of(modifier), False, CurrentTime);
    sync_keys();
}

void hold_key(const char* keysym_name)
{
    XTestFakeKeyEvent(display, keycode_of(keysym_name), True, CurrentTime);
    sync_keys();
}

void release_key(const char* keysym_name)
{
    XTestFakeKeyEvent(display, keycode_of(keysym_name), False, CurrentTime);
    sync_keys();
}

void replace_field_text(const std::string& text)
{
    press_key("a", {"Control_L"});
    // Each character serves as its own keysym name, which holds for letters and digits. A full
    // stop is named "period", so "." makes keycode_of throw.
    for (char c : text) {
        char name[2] = {c, 0};
        press_key(name);
    }
}

std::vector<unsigned> capture_window(Window window)
{
    std::vector<unsigned> pixels;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return pixels;
    int width = attributes.width;
    int height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    // Row by row: in a window 100 wide, the pixel at x 3, y 2 is element 203. The mask keeps the
    // low 24 bits, so that unused or alpha bits do not upset comparisons.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

void clear_field_and_type(const std::string& text)
{
    // Works without a select-all shortcut: from the end, twelve BackSpaces empty a field of up to
    // 12 characters; of 15, the first 3 would stay.
    press_key("End");
    for (int i = 0; i < 12; ++i)
        press_key("BackSpace");
    for (char c : text) {
        char name[2] = {c, 0};
        press_key(name);
    }
}

// Asks as a window manager's close button does, so the program can run its own shutdown;
// kill_program gives it no such chance.
void request_close(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Time server_time()
{
    // A property change comes back stamped with the server's clock.
    Atom stamp = XInternAtom(display, "PENDRAVEX_TEST_STAMP", False);
    // Replacing the property with no data still raises PropertyNotify, so every call gets a fresh
    // stamp, comparable with the times in clicks.
    XChangeProperty(display, target, stamp, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // XNextEvent takes events off the queue, so clicks that come ahead of the stamp must be
        // recorded here or be lost.
        if (event.type == ButtonPress && event.xbutton.window == target && event.xbutton.button == Button1)
            clicks.push_back(event.xbutton.time);
        else if (event.type == PropertyNotify && event.xproperty.atom == stamp)
            return event.xproperty.time;
    }
}

std::vector<Time> collect_clicks(std::chrono::milliseconds duration)
{
    auto until = std::chrono::steady_clock::now() + duration;
    XFlush(display);
    for (;;) {
        // Must come before poll: events Xlib has already read into its queue no longer make the
        // socket readable, and poll would sleep past them.
        drain_events();
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without end. With 250 ms asked
        // and an event after 40, the next round waits about 210.
        if (left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    // A last round trip brings in presses the server had already sent when time ran out.
    XSync(display, False);
    drain_events();
    return clicks;
}
