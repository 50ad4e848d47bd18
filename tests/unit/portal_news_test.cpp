// What the mouse's chooser does with each news of the desktop's portal: the
// line under the logo, whether clicking gives up, and whether XTest is
// tried for XWayland's programs.

#include "engine/texts.h"
#include "mouse/portal_news.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct news_case {
    portal_mouse_news news;
    const char* name;
    bool gives_up;
    bool falls_back_to_x11;
    std::u16string_view notice;
    notice_kind kind;
};

const news_case cases[] = {
    // Allowed: the waiting line goes, and nothing takes its place.
    {portal_mouse_news::granted, "granted", false, false, {}, notice_kind::note},
    // The user's no is respected: no clicks behind the user's back through X11.
    {portal_mouse_news::refused, "refused", true, false, click_permission_refused_notice,
     notice_kind::warning},
    // A portal that failed without asking leaves XWayland's programs.
    {portal_mouse_news::failed, "failed", false, true, xwayland_only_notice, notice_kind::note},
    {portal_mouse_news::unusable, "unusable", true, false, no_way_to_click_notice, notice_kind::warning},
    {portal_mouse_news::ended, "ended", true, false, click_permission_withdrawn_notice, notice_kind::warning},
    {portal_mouse_news::gone, "gone", true, false, portal_gone_notice, notice_kind::warning},
};

TEST(PortalNews, EachNewsIsAnsweredAsTheUserWouldExpect)
{
    for (const news_case& c : cases) {
        answer_to_news answer = answer_to(c.news);
        EXPECT_EQ(answer.gives_up, c.gives_up) << c.name;
        EXPECT_EQ(answer.falls_back_to_x11, c.falls_back_to_x11) << c.name;
        EXPECT_EQ(std::u16string(answer.notice), std::u16string(c.notice)) << c.name;
        EXPECT_EQ(answer.kind, c.kind) << c.name;
        // An end of clicking is always said, and in red.
        if (answer.gives_up) {
            EXPECT_FALSE(answer.notice.empty()) << c.name;
            EXPECT_EQ(answer.kind, notice_kind::warning) << c.name;
        }
    }
}

} // namespace
