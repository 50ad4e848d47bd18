#pragma once

// The program's two actions, as every way in names them: the hot keys, the
// desktop's shortcuts portal, the desktop's door on the session bus
// (org.freedesktop.Application) and the desktop entry. Their ids, names and
// keys are defined once, by the build, which writes them into the desktop
// entry too.

#include <span>
#include <string_view>

// A key as the actions know it: a function key by its number (F5 is
// function_key{5}). Every other key is no_key, which no action has. Each
// listener maps its own key codes to these (keys_*.cpp).
enum class function_key : unsigned char {};
inline constexpr function_key no_key{0};
inline constexpr unsigned last_function_key = 24;

// The function key of that name ("F5"), or no_key.
constexpr function_key function_key_named(std::string_view name)
{
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F')
        return no_key;
    unsigned number = 0;
    for (char digit : name.substr(1)) {
        if (digit < '0' || digit > '9')
            return no_key;
        number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    return number >= 1 && number <= last_function_key && name[1] != '0'
               ? function_key{static_cast<unsigned char>(number)}
               : no_key;
}

struct action {
    const char* id;       // "start-clicking": how the desktop and its launchers name it
    const char* name;     // "Start clicking": how a desktop shows it to the user
    const char* key_name; // "F5": its key as the desktop's shortcuts and the buttons name it
    function_key key;     // the same key, as the listeners hear it
    void (*run)();        // what it runs, on the UI thread
};

std::span<const action> all_actions();

// The action of that id, or nullptr.
const action* action_with_id(std::string_view id);

// The action that a press of the key runs, or nullptr.
const action* action_for_key(function_key key);
