#pragma once

// Where a user's own desktop entry for the program goes, as the window names
// it where the desktop's portal cannot name the program: the user's data
// folder's applications folder (XDG_DATA_HOME where it is an absolute path,
// else ~/.local/share), home written as ~.

#include <string>
#include <string_view>

// The entry's place for these values of XDG_DATA_HOME and HOME (null where
// unset); empty where neither gives one.
std::string user_entry_place(const char* data_home, const char* home, std::string_view entry_file);

// The window's line where the portal cannot name the program: what is
// missing, then where it goes, its folder and its name each on a line of
// its own.
std::u16string unnamed_notice_text(std::string_view entry_place);
