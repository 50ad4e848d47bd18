#pragma once

// Every text the program shows, in one place: the window's own, and those
// the engine and the ways to click put into it. The window title is the
// display name the build defines for every platform and package.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::u16string_view window_title = u"" PENDRAVEX_DISPLAY_NAME;
inline constexpr std::u16string_view delay_caption = u"Delay (ms):";
inline constexpr std::u16string_view variance_caption = u"Variance (ms):";
inline constexpr std::u16string_view initial_delay_text = u"1100";
inline constexpr std::u16string_view initial_variance_text = u"150";
inline constexpr std::u16string_view start_button_text = u"Start (F5)";
inline constexpr std::u16string_view stop_button_text = u"Stop (F9)";
inline constexpr std::u16string_view stopped_status_text = u"Status: \u274C Stopped";
inline constexpr std::u16string_view running_status_text = u"Status: \u2714\uFE0F Running";
inline constexpr std::u16string_view initial_next_delay_text = u"Next click delay: N/A";
inline constexpr std::u16string_view next_delay_prefix = u"Next click delay: ";
inline constexpr std::u16string_view next_delay_suffix = u" ms";
inline constexpr std::u16string_view missing_logo_notice = u"[/images/lgfin.png not found]";
inline constexpr std::u16string_view no_way_to_click_notice =
    u"No clicks here: this desktop offers no way in";
inline constexpr std::u16string_view waiting_for_desktop_notice = u"Waiting for the desktop to allow clicks";
inline constexpr std::u16string_view click_permission_refused_notice =
    u"No clicks: refused; restart to be asked again";
inline constexpr std::u16string_view click_permission_withdrawn_notice =
    u"No clicks: the desktop ended remote control";
inline constexpr std::u16string_view portal_gone_notice = u"No clicks: the desktop's portal stopped";
inline constexpr std::u16string_view keys_gone_notice = u"F5 and F9 no longer reach Pendravex";
inline constexpr std::u16string_view keys_unnamed_notice = u"F5 and F9 not bound: no desktop entry";
inline constexpr std::u16string_view xwayland_only_notice =
    u"Clicks reach only programs that run on XWayland";
inline constexpr std::u16string_view administrator_window_notice =
    u"No clicks reach this window: it runs as administrator";

// The next-delay line for a drawn wait: "Next click delay: 975 ms".
std::u16string format_next_delay_text(std::int64_t next_delay_ms);

// A text of the system's (a file's path) for the window: each byte that is
// not part of well-formed UTF-8 becomes U+FFFD, as a path need not be text.
std::u16string utf16_of(std::string_view utf8);
