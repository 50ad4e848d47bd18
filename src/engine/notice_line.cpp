/*
 * Keeps the last text from each source and chooses again on every change, so an outranked text
 * returns once the other clears.
 */
#include "notice_line.h"

#include <string>

namespace {

// Owned copies, since a text may be shown again after its caller's view ends.
std::u16string about_clicks;
notice_kind clicks_kind = notice_kind::note;
std::u16string about_keys;

void show_what_matters_most()
{
    // An empty warning does not hold back the keys' text.
    if (!about_clicks.empty() && clicks_kind == notice_kind::warning)
        show_click_notice(about_clicks, notice_kind::warning);
    else if (!about_keys.empty())
        show_click_notice(about_keys, notice_kind::warning);
    else
        show_click_notice(about_clicks, clicks_kind);
}

} // namespace

void tell_about_clicks(std::u16string_view text, notice_kind kind)
{
    about_clicks = text;
    clicks_kind = kind;
    show_what_matters_most();
}

void tell_about_keys(std::u16string_view text)
{
    about_keys = text;
    show_what_matters_most();
}
