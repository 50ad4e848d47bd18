#pragma once

// Press stamps from the senders themselves (see send_stamps.cpp), taken as
// each hands its press over, in nanoseconds on the monotonic clock.

#include <cstddef>
#include <vector>

// Makes the memory the stamps go to; ends the program where it cannot.
void open_send_stamps();

// Stamps a press of the benchmark's own faithful sender, as the preloaded
// senders pay for theirs.
void write_send_stamp();

// Makes the next program started stamp its presses (or not).
void preload_send_stamps(bool on);

std::size_t sent_so_far();
std::vector<long long> sent_since(std::size_t first, std::size_t count);
