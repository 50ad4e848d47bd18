#pragma once

#include <chrono>

// Precise sleeps for the click worker. Each platform has its own wait_*.cpp.

// Called once on each worker thread before its first wait: asks the system
// for the finest timer it offers to this thread.
void prepare_precise_waits();

// Called once by each worker as it ends: gives back what prepare took.
void end_precise_waits();

// Sleeps until deadline on the steady clock. Nothing cuts it short.
void wait_until(std::chrono::steady_clock::time_point deadline);
