#pragma once

// A window of the benchmark's own that stamps every left click it receives,
// as it arrives, on the monotonic clock in microseconds.

#include <X11/X.h>

#include <cstddef>
#include <vector>

long long now_us();

// Opens the window on top and starts stamping; ends the program where there
// is no display.
Window open_receiver();
void stop_receiving();

// The clicks received so far, and their stamps from the first'th on: as
// they arrived, and as the X server took each in (its milliseconds).
std::size_t clicks_so_far();
std::vector<long long> clicks_since(std::size_t first);
std::vector<unsigned long> server_stamps_since(std::size_t first);
