#pragma once

#include <cstdint>

// UI thread only. Starts a click worker unless clicking already runs.
void start_clicking();

// UI thread only. Clears the running flag; the worker ends after its
// current wait.
void stop_clicking();

// True from an accepted start until the next stop.
bool is_clicking();

// The worker's body: clicks with a fresh random wait after each click while
// the flag is set and run_number is the latest run.
void click_loop(std::uint64_t run_number);
