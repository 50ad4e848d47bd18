#include "hotkeys/press_pairing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr unsigned f5 = 0x74, f9 = 0x78; // Windows' codes, though any would do

enum class heard { by_hook, by_witness, grace_check };

struct event {
    heard how;
    unsigned key; // unused for a grace check
    tick_ms at_ms;
};

struct PairingCase {
    const char* what;
    std::vector<event> events;
    std::vector<unsigned> acted_on;
    int hook_installs_again;
};

void PrintTo(const PairingCase& c, std::ostream* os)
{
    *os << c.what;
}

event hook(unsigned key, tick_ms at_ms)
{
    return {heard::by_hook, key, at_ms};
}

event witness(unsigned key, tick_ms at_ms)
{
    return {heard::by_witness, key, at_ms};
}

event check(tick_ms at_ms)
{
    return {heard::grace_check, 0, at_ms};
}

class PressPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(PressPairing, ActsOnEveryPressOnceInOrder)
{
    press_pairing pairing;
    std::vector<unsigned> acted_on;
    int installs_again = 0;
    for (const event& e : GetParam().events) {
        pairing_outcome outcome;
        if (e.how == heard::by_hook)
            outcome = pair_hook_press(pairing, {e.key, e.at_ms});
        else if (e.how == heard::by_witness)
            outcome = pair_witness_press(pairing, {e.key, e.at_ms});
        else
            outcome = take_presses_the_hook_missed(pairing, e.at_ms);
        acted_on.insert(acted_on.end(), outcome.keys_to_act_on.begin(), outcome.keys_to_act_on.end());
        installs_again += outcome.hook_is_gone;
    }
    EXPECT_EQ(acted_on, GetParam().acted_on);
    EXPECT_EQ(installs_again, GetParam().hook_installs_again);
    EXPECT_FALSE(awaits_the_hook(pairing)) << "a press is left waiting for good";
}

constexpr tick_ms late = 4294967000u; // shortly before the tick count wraps

INSTANTIATE_TEST_SUITE_P(
    Presses, PressPairing,
    ::testing::Values(
        PairingCase{
            "heard by the hook, then the witness", {hook(f5, 0), witness(f5, 0), check(2000)}, {f5}, 0},
        PairingCase{
            "heard by the witness, then the hook", {witness(f5, 0), hook(f5, 0), check(2000)}, {f5}, 0},
        PairingCase{"F5 and F9 interleaved, the witness first",
                    {witness(f5, 0), witness(f9, 10), hook(f5, 0), hook(f9, 10)},
                    {f5, f9},
                    0},
        PairingCase{
            "F5 and F9 interleaved, each side in turn",
            {hook(f5, 0), witness(f5, 0), witness(f9, 700), hook(f9, 700), hook(f5, 900), witness(f5, 900)},
            {f5, f9, f5},
            0},
        PairingCase{
            "a held key's repeats",
            {hook(f5, 0), witness(f5, 0), witness(f5, 33), hook(f5, 33), hook(f5, 66), witness(f5, 66)},
            {f5, f5, f5},
            0},
        PairingCase{"the witness alone: acted on once the grace runs out, not before",
                    {witness(f5, 0), check(1000), check(1499), check(1500), check(3000)},
                    {f5},
                    1},
        PairingCase{"the witness alone, several presses: all of them, in order",
                    {witness(f5, 0), witness(f9, 700), witness(f5, 1200), check(1500)},
                    {f5, f9, f5},
                    1},
        PairingCase{"a slow hook, within the grace",
                    {witness(f5, 0), witness(f9, 300), check(1000), hook(f5, 0), check(1400), hook(f9, 300),
                     check(3000)},
                    {f5, f9},
                    0},
        PairingCase{"the hook missed F5 and heard F9: F5 first",
                    {witness(f5, 0), witness(f9, 700), hook(f9, 700), check(3000)},
                    {f5, f9},
                    0},
        PairingCase{"the hook missed F5 and reports F9 before the witness does: F5 first",
                    {witness(f5, 0), hook(f9, 700), witness(f9, 700), check(3000)},
                    {f5, f9},
                    0},
        PairingCase{"the hook's late report of a press acted on as missed",
                    {witness(f5, 0), check(1500), hook(f5, 0), hook(f9, 3000), witness(f9, 3000)},
                    {f5, f9},
                    1},
        PairingCase{"a secure desktop's press, which the witness never hears",
                    {hook(f5, 0), hook(f9, 400), witness(f5, 2000), check(3500)},
                    {f5, f9, f5},
                    1},
        PairingCase{"a secure desktop's press, then one heard by both",
                    {hook(f9, 0), hook(f5, 500), witness(f5, 500), check(3000)},
                    {f9, f5},
                    0},
        // Paired by their times as well as their keys: two presses of one
        // key are two, however soon after each other.
        PairingCase{"a press only the hook heard, then one of that key only the witness heard",
                    {hook(f5, 0), witness(f5, 900), check(2400)},
                    {f5, f5},
                    1},
        PairingCase{"a press only the witness heard, then one of that key the hook heard",
                    {witness(f5, 0), hook(f5, 900), witness(f5, 900), check(2400)},
                    {f5, f5},
                    0},
        PairingCase{"a secure desktop's F9, F5 heard by both, then the hook gone and F9",
                    {hook(f9, 0), hook(f5, 500), witness(f5, 500), witness(f9, 1000), check(2600)},
                    {f9, f5, f9},
                    1},
        PairingCase{"a press both heard, then the hook gone and that key again",
                    {hook(f5, 0), witness(f5, 0), witness(f5, 800), check(2400)},
                    {f5, f5},
                    1},
        // One grace per loss of the hook: once it is found gone, the
        // witness's presses are acted on as they come, until it is heard.
        PairingCase{"the hook gone: the first press waits the grace, the later ones do not",
                    {witness(f5, 0), witness(f9, 300), check(1500), witness(f5, 2000), witness(f9, 2300)},
                    {f5, f9, f5, f9},
                    1},
        PairingCase{"the hook held, then its late reports of presses already acted on",
                    {witness(f5, 0), check(1500), witness(f9, 2000), hook(f5, 0), hook(f9, 2000),
                     hook(f5, 3000), witness(f5, 3000)},
                    {f5, f9, f5},
                    1},
        PairingCase{
            "two hooks in for a moment, the old and the new, each reporting every press",
            {hook(f5, 0), hook(f5, 0), witness(f5, 0), witness(f9, 500), hook(f9, 500), hook(f9, 500)},
            {f5, f9},
            0},
        PairingCase{"the hook heard again after it was gone: a press waits for it once more",
                    {witness(f5, 0), check(1500), hook(f9, 2000), witness(f9, 2000), witness(f5, 3000),
                     check(4000), check(4500)},
                    {f5, f9, f5},
                    2},
        PairingCase{"across the tick count's wrap",
                    {witness(f5, late), check(late + 1499), check(late + 1500), hook(f5, late),
                     hook(f9, late + 2000), witness(f9, late + 2000)},
                    {f5, f9},
                    1}));

} // namespace
