// Where the window says the user's desktop entry goes, and the path's bytes
// as the window shows them.

#include "engine/texts.h"
#include "hotkeys/entry_place.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* entry = "org.pendravex.Pendravex.desktop";

TEST(UserEntryPlace, FollowsXdgDataHomeWhereAbsoluteElseHome)
{
    struct place_case {
        const char* data_home;
        const char* home;
        const char* place;
    };
    const place_case cases[] = {
        {nullptr, "/home/ann", "~/.local/share/applications/org.pendravex.Pendravex.desktop"},
        {"", "/home/ann", "~/.local/share/applications/org.pendravex.Pendravex.desktop"},
        {"/home/ann/data", "/home/ann", "~/data/applications/org.pendravex.Pendravex.desktop"},
        {"/srv/data/", "/home/ann", "/srv/data/applications/org.pendravex.Pendravex.desktop"},
        // Relative: not a data home at all.
        {"data", "/home/ann", "~/.local/share/applications/org.pendravex.Pendravex.desktop"},
        // A home that is only the start of another folder's name is not it.
        {"/home/annex/data", "/home/ann", "/home/annex/data/applications/org.pendravex.Pendravex.desktop"},
        {nullptr, "/home/ann/", "~/.local/share/applications/org.pendravex.Pendravex.desktop"},
        // Home is the root: nothing to shorten.
        {nullptr, "/", "/.local/share/applications/org.pendravex.Pendravex.desktop"},
        {"/data", nullptr, "/data/applications/org.pendravex.Pendravex.desktop"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const place_case& c : cases)
        EXPECT_EQ(user_entry_place(c.data_home, c.home, entry), c.place)
            << "XDG_DATA_HOME " << (c.data_home ? c.data_home : "unset") << ", HOME "
            << (c.home ? c.home : "unset");
}

TEST(UnnamedNotice, NamesTheFolderAndTheFileOnLinesOfTheirOwnWhereThereIsAPlace)
{
    EXPECT_EQ(unnamed_notice_text("~/.local/share/applications/a.desktop"),
              std::u16string(keys_unnamed_notice) + u"\n~/.local/share/applications/\na.desktop");
    EXPECT_EQ(unnamed_notice_text("/d\xC3\xA9/applications/a.desktop"),
              std::u16string(keys_unnamed_notice) + u"\n/d\u00E9/applications/\na.desktop");
    EXPECT_EQ(unnamed_notice_text(""), keys_unnamed_notice);
}

TEST(Utf16Of, DecodesWellFormedUtf8AndReplacesEachBadByte)
{
    struct decoding {
        std::string_view utf8;
        std::u16string_view text;
    };
    const decoding cases[] = {
        {"/home/ann", u"/home/ann"},
        {"/home/jos\xC3\xA9", u"/home/jos\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80/", u"\U0001F600/"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // A Latin-1 name, as an older system wrote it.
        {"/home/jos\xE9", u"/home/jos\uFFFD"},
        {"\xE2\x82", u"\uFFFD\uFFFD"}, // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\x80"
         "a",
         u"\uFFFDa"},
        {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
    };
    for (const decoding& c : cases)
        EXPECT_EQ(utf16_of(c.utf8), c.text) << "bytes of " << c.utf8.size();
}

} // namespace
