#pragma once

// The program's two actions, as every way in names them: the hot keys, the
// desktop's shortcuts portal, the desktop's door on the session bus
// (org.freedesktop.Application) and the desktop entry. Their ids, names and
// keys are defined once, by the build, which writes them into the desktop
// entry too.

#include <span>
#include <string_view>

struct action {
    const char* id;   // "start-clicking": how the desktop and its launchers name it
    const char* name; // "Start clicking": how a desktop shows it to the user
    const char* key;  // "F5": the key that runs it, by its unshifted name
    void (*run)();    // what it runs, on the UI thread
};

std::span<const action> all_actions();

// The action of that id, or nullptr.
const action* action_with_id(std::string_view id);

// The action that a press of the key runs, or nullptr. Keys are named as
// X11 names them ("F5", "a", "Control_L").
const action* action_for_key(std::string_view key);
