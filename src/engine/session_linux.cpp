#include "session_linux.h"

#include <wayland-client.h>

#include <cstdarg>

namespace {

desktop_session probe()
{
    // libwayland says why it cannot connect, and any later trouble, on
    // standard error; the program logs nothing, and a session without
    // Wayland is no trouble. Set once here, for every connection after.
    wl_log_set_handler_client([](const char*, va_list) {});
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {false};
    wl_display_disconnect(display);
    return {true};
}

} // namespace

const desktop_session& probe_session()
{
    static const desktop_session session = probe();
    return session;
}
