// The line under the logo: of what the ways to click and to hear keys have
// told it, it shows the one that matters most, and what was told before the
// window made its row once the row is there.

#include "fake_platform.h"

#include "engine/notice_line.h"
#include "engine/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct told {
    std::u16string_view about_clicks;
    notice_kind clicks_kind;
    std::u16string_view about_keys;
    std::u16string_view shown; // empty: no line
    bool shown_as_warning;
};

const told cases[] = {
    // Nothing to say: no line.
    {{}, notice_kind::note, {}, {}, false},
    // A warning about clicks comes before everything.
    {no_way_to_click_notice, notice_kind::warning, {}, no_way_to_click_notice, true},
    {portal_gone_notice, notice_kind::warning, keys_gone_notice, portal_gone_notice, true},
    // Then the keys' warning, over a note about clicks.
    {waiting_for_desktop_notice, notice_kind::note, keys_gone_notice, keys_gone_notice, true},
    {{}, notice_kind::note, keys_gone_notice, keys_gone_notice, true},
    {{}, notice_kind::warning, keys_gone_notice, keys_gone_notice, true},
    // Then the note, not in red.
    {xwayland_only_notice, notice_kind::note, {}, xwayland_only_notice, false},
    {waiting_for_desktop_notice, notice_kind::note, {}, waiting_for_desktop_notice, false},
};

TEST(NoticeLine, ShowsWhatMattersMostOfWhatItWasTold)
{
    for (const told& row : cases) {
        notice shown = notice_that_matters_most({row.about_clicks, row.clicks_kind}, row.about_keys);
        EXPECT_EQ(std::u16string(shown.text), row.shown);
        if (!row.shown.empty()) {
            EXPECT_EQ(shown.kind == notice_kind::warning, row.shown_as_warning);
        }

        // Told in either order, the window's row ends up the same.
        tell_about_keys(row.about_keys);
        tell_about_clicks(row.about_clicks, row.clicks_kind);
        EXPECT_EQ(shown_notice_text(), row.shown);
        tell_about_keys({});
        tell_about_clicks(row.about_clicks, row.clicks_kind);
        tell_about_keys(row.about_keys);
        EXPECT_EQ(shown_notice_text(), row.shown);
        if (!row.shown.empty()) {
            EXPECT_EQ(shown_notice_is_warning(), row.shown_as_warning);
        }
    }
}

// A warning that goes leaves what was under it; the line is shown again
// whole when the window asks (its row made after start-up's news).
TEST(NoticeLine, ALiftedWarningUncoversTheNextAndTheWindowIsShownWhatWasTold)
{
    tell_about_clicks(waiting_for_desktop_notice, notice_kind::note);
    tell_about_keys(keys_gone_notice);
    EXPECT_EQ(shown_notice_text(), keys_gone_notice);
    tell_about_keys({});
    EXPECT_EQ(shown_notice_text(), waiting_for_desktop_notice);
    EXPECT_FALSE(shown_notice_is_warning());

    tell_about_clicks(no_way_to_click_notice, notice_kind::warning);
    show_notice_row({}, notice_kind::note); // as a row made empty
    show_notice_line();
    EXPECT_EQ(shown_notice_text(), no_way_to_click_notice);
    EXPECT_TRUE(shown_notice_is_warning());
    tell_about_clicks({}, notice_kind::note);
    EXPECT_EQ(shown_notice_text(), u"");
}

} // namespace
