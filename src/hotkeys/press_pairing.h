#pragma once

// Windows removes a low-level keyboard hook that it finds slow, without
// notice; so the Windows listener hears the keyboard twice, through the
// hook and through a witness (raw input) that has no such time-out, and
// pairs the presses of F5 and F9 the two report. This file is that pairing,
// kept free of Windows so that it is tested anywhere.
//
// Each press the hook reports is paired with the earliest unpaired press of
// the same key that the witness reported, and the other way round. The
// witness's presses are acted on once the hook has reported them too, so
// that each is acted on once; a press the hook has not reported within the
// grace means the hook is gone: that press and every later one the hook has
// not reported are acted on then, in the order they were made, and the hook
// is to be installed again. A press of the witness's that comes before one
// the hook reported, and that the hook never reported, was missed: it is
// acted on before the hook's, keeping the order of the presses.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The system's tick count in milliseconds, as input events carry it; it
// wraps around, so times are compared by their difference only.
using tick_ms = std::uint32_t;

// Longer than the longest time Windows lets a low-level hook take
// (LowLevelHooksTimeout, at most 1000 ms from Windows 10 1709 on), so that a
// hook that is only slow is never taken for gone.
inline constexpr tick_ms hook_grace_ms = 1500;

struct heard_press {
    unsigned key; // the key, as the listener tells keys apart
    tick_ms at_ms;
};

struct press_pairing {
    std::deque<heard_press> heard_by_hook_alone;
    std::deque<heard_press> heard_by_witness_alone;
    // The latest press acted on as one the hook missed: a report of the
    // hook's for it, or for an earlier press, coming after all, is not
    // acted on again.
    std::optional<tick_ms> latest_missed_press_ms;
};

struct pairing_outcome {
    std::vector<unsigned> keys_to_act_on; // in the order they were pressed
    bool hook_is_gone = false;
};

pairing_outcome pair_hook_press(press_pairing& pairing, heard_press press);
// A press of the witness's is acted on only once the hook has reported it,
// or has missed it: pairing it acts on nothing.
void pair_witness_press(press_pairing& pairing, heard_press press);

// Called while the witness holds presses the hook has not reported (see
// awaits_the_hook): once the earliest is older than the grace, the hook is
// gone.
pairing_outcome take_presses_the_hook_missed(press_pairing& pairing, tick_ms now_ms);

bool awaits_the_hook(const press_pairing& pairing);
