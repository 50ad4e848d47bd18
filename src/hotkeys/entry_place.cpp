#include "entry_place.h"

#include "engine/texts.h"

std::string user_entry_place(const char* data_home, const char* home, std::string_view entry_file)
{
    // Without its trailing slashes; the root is then "".
    std::string home_folder = home ? home : "";
    while (!home_folder.empty() && home_folder.back() == '/')
        home_folder.pop_back();
    bool home_is_absolute = home && home[0] == '/';
    std::string data_folder;
    // A relative XDG_DATA_HOME is not one, and is ignored.
    if (data_home && data_home[0] == '/')
        data_folder = data_home;
    else if (home_is_absolute)
        data_folder = home_folder + "/.local/share";
    else
        return {};
    while (data_folder.size() > 1 && data_folder.back() == '/')
        data_folder.pop_back();
    std::string place = data_folder + "/applications/" + std::string(entry_file);
    if (!home_folder.empty() && place.starts_with(home_folder + '/'))
        return std::string("~").append(place, home_folder.size());
    return place;
}

std::u16string unnamed_notice_text(std::string_view entry_place)
{
    std::u16string text(keys_unnamed_notice);
    if (entry_place.empty())
        return text;
    // The folder and the file's name on lines of their own, so that each
    // fits the window's width.
    std::size_t name_at = entry_place.rfind('/') + 1;
    text += u'\n';
    text += utf16_of(entry_place.substr(0, name_at));
    text += u'\n';
    text += utf16_of(entry_place.substr(name_at));
    return text;
}
