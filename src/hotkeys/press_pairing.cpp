#include "press_pairing.h"

#include <algorithm>
#include <cstdint>

namespace {

// How long before later the earlier time was, across the tick count's wrap.
std::int32_t ms_between(tick_ms earlier, tick_ms later)
{
    return static_cast<std::int32_t>(later - earlier);
}

bool is_same_press(heard_press a, heard_press b)
{
    std::int32_t apart = ms_between(a.at_ms, b.at_ms);
    return a.key == b.key && apart <= static_cast<std::int32_t>(same_press_ms) &&
           -apart <= static_cast<std::int32_t>(same_press_ms);
}

// A report comes at most this late (a hook's thread held by a debugger,
// paging), so that the tick count's wrap cannot make a new press look old.
constexpr std::int32_t longest_lateness_ms = 60'000;

// A press the hook reported that the witness has not paired within the
// grace is one the witness never heard (raw input hears nothing of a
// secure desktop): it is let go. Presses acted on are kept for as long as a
// report may come late.
void let_go_of_old_presses(press_pairing& pairing, tick_ms now_ms)
{
    auto let_go = [&](std::deque<heard_press>& presses, std::int32_t after_ms) {
        while (!presses.empty() && ms_between(presses.front().at_ms, now_ms) > after_ms)
            presses.pop_front();
    };
    let_go(pairing.heard_by_hook_alone, static_cast<std::int32_t>(hook_grace_ms));
    let_go(pairing.acted_on, longest_lateness_ms);
}

std::deque<heard_press>::iterator same_press_in(std::deque<heard_press>& presses, heard_press press)
{
    return std::find_if(presses.begin(), presses.end(),
                        [&](heard_press p) { return is_same_press(p, press); });
}

void act(press_pairing& pairing, pairing_outcome& outcome, heard_press press)
{
    outcome.keys_to_act_on.push_back(press.key);
    pairing.acted_on.push_back(press);
}

// Whether the hook reports, late or twice, a press already acted on (as
// one it had missed, or an earlier one, or reported already).
bool was_acted_on(press_pairing& pairing, heard_press press)
{
    if (same_press_in(pairing.acted_on, press) != pairing.acted_on.end())
        return true;
    if (!pairing.latest_missed_press_ms)
        return false;
    std::int32_t before_ms = ms_between(press.at_ms, *pairing.latest_missed_press_ms);
    return before_ms >= 0 && before_ms <= longest_lateness_ms;
}

} // namespace

pairing_outcome pair_hook_press(press_pairing& pairing, heard_press press)
{
    pairing_outcome outcome;
    pairing.hook_is_gone = false; // heard again
    if (was_acted_on(pairing, press))
        return outcome;
    let_go_of_old_presses(pairing, press.at_ms);
    auto& witnessed = pairing.heard_by_witness_alone;
    auto pair = same_press_in(witnessed, press);
    bool witnessed_already = pair != witnessed.end();
    // The witness's presses made before this one came first, and the hook,
    // which reports in order, did not report them: it missed them.
    auto missed_end =
        witnessed_already ? pair : std::find_if(witnessed.begin(), witnessed.end(), [&](heard_press p) {
            return ms_between(press.at_ms, p.at_ms) >= 0;
        });
    for (auto it = witnessed.begin(); it != missed_end; ++it)
        act(pairing, outcome, *it);
    witnessed.erase(witnessed.begin(), witnessed_already ? missed_end + 1 : missed_end);
    act(pairing, outcome, press);
    if (!witnessed_already)
        pairing.heard_by_hook_alone.push_back(press); // paired when the witness hears it
    return outcome;
}

pairing_outcome pair_witness_press(press_pairing& pairing, heard_press press)
{
    pairing_outcome outcome;
    let_go_of_old_presses(pairing, press.at_ms);
    auto& reported = pairing.heard_by_hook_alone;
    auto pair = same_press_in(reported, press);
    if (pair != reported.end()) {
        reported.erase(reported.begin(), pair + 1); // the ones before it the witness never heard
    } else if (pairing.hook_is_gone) {
        act(pairing, outcome, press);
        pairing.latest_missed_press_ms = press.at_ms;
    } else {
        pairing.heard_by_witness_alone.push_back(press);
    }
    return outcome;
}

pairing_outcome take_presses_the_hook_missed(press_pairing& pairing, tick_ms now_ms)
{
    pairing_outcome outcome;
    let_go_of_old_presses(pairing, now_ms);
    auto& witnessed = pairing.heard_by_witness_alone;
    if (witnessed.empty() ||
        ms_between(witnessed.front().at_ms, now_ms) < static_cast<std::int32_t>(hook_grace_ms))
        return outcome;
    for (const heard_press& missed : witnessed)
        act(pairing, outcome, missed);
    pairing.latest_missed_press_ms = witnessed.back().at_ms;
    witnessed.clear();
    pairing.hook_is_gone = outcome.hook_is_gone = true;
    return outcome;
}

bool awaits_the_hook(const press_pairing& pairing)
{
    return !pairing.heard_by_witness_alone.empty();
}
