/*
 * Keeps the start and stop actions in one constant table and finds them by id or by key, handing
 * out pointers into that table that stay valid for the whole run.
 */
#include "actions.h"

#include "engine.h"

#include <algorithm>

namespace {

constexpr action actions[] = {
    {PENDRAVEX_START_ACTION_ID, PENDRAVEX_START_ACTION_NAME, PENDRAVEX_START_KEY,
     function_key_named(PENDRAVEX_START_KEY), start_clicking},
    {PENDRAVEX_STOP_ACTION_ID, PENDRAVEX_STOP_ACTION_NAME, PENDRAVEX_STOP_KEY,
     function_key_named(PENDRAVEX_STOP_KEY), stop_clicking},
};
// A key name such as "F25" or "Space" becomes no_key, so the build stops here instead of producing
// an action no key press can find.
static_assert(actions[0].key != no_key && actions[1].key != no_key, "the actions' keys are function keys");

template <typename Matches> const action* find_action(Matches matches)
{
    auto found = std::find_if(std::begin(actions), std::end(actions), matches);
    return found == std::end(actions) ? nullptr : found;
}

} // namespace

std::span<const action> all_actions()
{
    return actions;
}

const action* action_with_id(std::string_view id)
{
    // Compares the characters, not the pointers, since id is a string_view.
    return find_action([&](const action& candidate) { return id == candidate.id; });
}

const action* action_for_key(function_key key)
{
    if (key == no_key)
        return nullptr;
    return find_action([&](const action& candidate) { return key == candidate.key; });
}
