/*
 * Holds the latest text about clicks and about keys and picks the row's content afresh from both
 * on each change, so a notice that was outranked reappears once the other is emptied.
 */
#include "notice_line.h"

#include <string>

namespace {

// Own copies, so a caller's text need not outlive its call.
std::u16string about_clicks;
notice_kind clicks_kind = notice_kind::note;
std::u16string about_keys;

} // namespace

notice notice_that_matters_most(notice about_clicks, std::u16string_view about_keys)
{
    if (!about_clicks.text.empty() && about_clicks.kind == notice_kind::warning)
        return about_clicks;
    if (!about_keys.empty())
        return {about_keys, notice_kind::warning};
    return about_clicks;
}

void show_notice_line()
{
    notice shown = notice_that_matters_most({about_clicks, clicks_kind}, about_keys);
    show_notice_row(shown.text, shown.kind);
}

void tell_about_clicks(std::u16string_view text, notice_kind kind)
{
    about_clicks = text;
    clicks_kind = kind;
    show_notice_line();
}

void tell_about_keys(std::u16string_view text)
{
    about_keys = text;
    show_notice_line();
}
