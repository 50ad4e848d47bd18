#pragma once

// Windows removes a low-level keyboard hook that it finds slow, without
// notice; so the Windows listener hears the keyboard twice, through the
// hook and through a witness (raw input) that has no such time-out, and
// pairs the presses of F5 and F9 the two report. This file is that pairing,
// kept free of Windows so that it is tested anywhere.
//
// The two reports of one press carry the same key and the same time (the
// input's own time stamp), and a press the hook reports is paired with the
// witness's of that key and time, the other way round too; presses of one
// key at other times are other presses, however soon after. The witness's
// presses are acted on once the hook has reported them too, so that each is
// acted on once; a press the hook has not reported within the grace means
// the hook is gone: that press and every later one the hook has not
// reported are acted on then, in the order they were made, and the hook is
// to be installed again; and from then on, until the hook is heard again,
// the witness's presses are acted on as they come, with no grace of their
// own. A press of the witness's that comes before one the hook reported,
// and that the hook never reported, was missed: it is acted on before the
// hook's, keeping the order of the presses. A report of a press already
// acted on (a late one from a hook that was held, or one from a second
// hook, both in for a moment) is not acted on again.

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

// How far apart the hook's and the witness's times of one press may be: the
// two carry the input's own time (Wine's are equal); a key held down
// repeats at most about 30 times a second, so its presses lie further apart.
inline constexpr tick_ms same_press_ms = 16;

struct heard_press {
    unsigned key; // the key, as the listener tells keys apart
    tick_ms at_ms;
};

struct press_pairing {
    std::deque<heard_press> heard_by_hook_alone;
    std::deque<heard_press> heard_by_witness_alone;
    // The presses acted on lately, so that a second report of one is not
    // acted on again.
    std::deque<heard_press> acted_on;
    // The latest press acted on as one the hook missed: a report of the
    // hook's for it, or for an earlier press, coming after all, is not
    // acted on again.
    std::optional<tick_ms> latest_missed_press_ms;
    // Found gone, and not heard since.
    bool hook_is_gone = false;
};

struct pairing_outcome {
    std::vector<unsigned> keys_to_act_on; // in the order they were pressed
    bool hook_is_gone = false;            // found gone now: to be installed again
};

pairing_outcome pair_hook_press(press_pairing& pairing, heard_press press);
// A press of the witness's is acted on once the hook has reported it, or
// has missed it; at once while the hook is known to be gone.
pairing_outcome pair_witness_press(press_pairing& pairing, heard_press press);

// Called while the witness holds presses the hook has not reported (see
// awaits_the_hook): once the earliest is older than the grace, the hook is
// gone.
pairing_outcome take_presses_the_hook_missed(press_pairing& pairing, tick_ms now_ms);

bool awaits_the_hook(const press_pairing& pairing);
