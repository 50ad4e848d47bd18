#include "press_pairing.h"

#include <algorithm>
#include <cstdint>

namespace {

// How long before later the earlier time was, across the tick count's wrap.
std::int32_t ms_between(tick_ms earlier, tick_ms later)
{
    return static_cast<std::int32_t>(later - earlier);
}

// A press the hook reported that the witness has not paired within the
// grace is one the witness never heard (raw input hears nothing of a
// secure desktop): it is let go, so that it cannot pair with a later press
// the hook missed.
void let_go_of_unwitnessed_presses(press_pairing& pairing, tick_ms now_ms)
{
    auto& alone = pairing.heard_by_hook_alone;
    while (!alone.empty() &&
           ms_between(alone.front().at_ms, now_ms) > static_cast<std::int32_t>(hook_grace_ms))
        alone.pop_front();
}

std::deque<heard_press>::iterator earliest_of_key(std::deque<heard_press>& presses, unsigned key)
{
    return std::find_if(presses.begin(), presses.end(), [&](const heard_press& p) { return p.key == key; });
}

// Whether the hook reports, late, a press already acted on as one it had
// missed (or an earlier one): a report comes at most a few seconds late,
// and only such are looked at, so that the tick count's wrap cannot make a
// new press look old.
bool was_acted_on_as_missed(const press_pairing& pairing, heard_press press)
{
    constexpr std::int32_t longest_lateness_ms = 60'000;
    if (!pairing.latest_missed_press_ms)
        return false;
    std::int32_t before_ms = ms_between(press.at_ms, *pairing.latest_missed_press_ms);
    return before_ms >= 0 && before_ms <= longest_lateness_ms;
}

} // namespace

pairing_outcome pair_hook_press(press_pairing& pairing, heard_press press)
{
    pairing_outcome outcome;
    if (was_acted_on_as_missed(pairing, press))
        return outcome;
    let_go_of_unwitnessed_presses(pairing, press.at_ms);
    auto& witnessed = pairing.heard_by_witness_alone;
    auto pair = earliest_of_key(witnessed, press.key);
    // The witness's presses before the pair (or all of them, where the
    // witness has not heard this one yet) came before this press, and the
    // hook, which reports in order, did not report them: it missed them.
    auto end = pair == witnessed.end() ? pair : pair + 1;
    for (auto it = witnessed.begin(); it != end; ++it)
        outcome.keys_to_act_on.push_back(it->key);
    witnessed.erase(witnessed.begin(), end);
    if (end == pair) {
        outcome.keys_to_act_on.push_back(press.key);
        pairing.heard_by_hook_alone.push_back(press);
    }
    return outcome;
}

void pair_witness_press(press_pairing& pairing, heard_press press)
{
    let_go_of_unwitnessed_presses(pairing, press.at_ms);
    auto& reported = pairing.heard_by_hook_alone;
    auto pair = earliest_of_key(reported, press.key);
    if (pair != reported.end())
        reported.erase(reported.begin(), pair + 1); // the ones before it the witness never heard
    else
        pairing.heard_by_witness_alone.push_back(press);
}

pairing_outcome take_presses_the_hook_missed(press_pairing& pairing, tick_ms now_ms)
{
    pairing_outcome outcome;
    let_go_of_unwitnessed_presses(pairing, now_ms);
    auto& witnessed = pairing.heard_by_witness_alone;
    if (witnessed.empty() ||
        ms_between(witnessed.front().at_ms, now_ms) < static_cast<std::int32_t>(hook_grace_ms))
        return outcome;
    for (const heard_press& missed : witnessed)
        outcome.keys_to_act_on.push_back(missed.key);
    pairing.latest_missed_press_ms = witnessed.back().at_ms;
    witnessed.clear();
    outcome.hook_is_gone = true;
    return outcome;
}

bool awaits_the_hook(const press_pairing& pairing)
{
    return !pairing.heard_by_witness_alone.empty();
}
