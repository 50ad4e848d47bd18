#pragma once

// The senders on X11, each run into the receiver until count clicks
// arrived: Pendravex, driven by its hot keys; the faithful sender, which
// clicks, then waits exactly the set wait from the moment the click was
// handed over; and xdotool's repeated click.

#include "samples.h"
#include "x_session.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The program's window, once started.
extern x_window app;

// Types into the program's fields; the focus then returns to receiver.
void set_fields(const std::string& delay, const std::string& variance, x_window receiver);

// Clicks from F5 to F9, duration apart: their arrival stamps.
std::vector<long long> run_for(std::chrono::milliseconds duration);

// From a start of the binary to its window on screen.
double seconds_to_window(const std::string& binary);

// Pendravex at delay_ms with variance 0, or with the fields as they are.
Samples run_ours(pid_t pid, int delay_ms, std::size_t count, x_window receiver);
Samples run_ours_keeping_fields(pid_t pid, int delay_ms, std::size_t count);

Samples run_faithful_sender(int delay_ms, std::size_t count);
Samples run_xdotool(int delay_ms, std::size_t count);
