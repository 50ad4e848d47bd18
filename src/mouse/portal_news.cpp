#include "portal_news.h"

#include "engine/texts.h"

answer_to_news answer_to(portal_mouse_news news)
{
    switch (news) {
    case portal_mouse_news::granted:
        return {false, false, {}, notice_kind::note};
    case portal_mouse_news::refused:
        // The user said no: clicking X11 windows behind the user's back
        // would not respect that.
        return {true, false, click_permission_refused_notice, notice_kind::warning};
    case portal_mouse_news::failed:
        // The portal failed without asking: the programs that run through
        // XWayland can still be reached.
        return {false, true, xwayland_only_notice, notice_kind::note};
    case portal_mouse_news::unusable:
        return {true, false, no_way_to_click_notice, notice_kind::warning};
    case portal_mouse_news::ended:
        return {true, false, click_permission_withdrawn_notice, notice_kind::warning};
    case portal_mouse_news::gone:
        return {true, false, portal_gone_notice, notice_kind::warning};
    }
    return {true, false, no_way_to_click_notice, notice_kind::warning};
}
