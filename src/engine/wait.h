#pragma once

#include <chrono>

// Precise waits for the click worker. Each platform has its own wait_*.cpp,
// built on the portable finish in precise_wait.cpp.

// The steady clock that the worker's schedule is kept on.
std::chrono::steady_clock::time_point read_clock();

// Called once on each worker thread before its first wait: asks the system
// for the finest timer it offers to this thread.
void prepare_precise_waits();

// Called once by each worker as it ends: gives back what prepare took.
void end_precise_waits();

// Returns at deadline on the steady clock or just after it, never before.
// Nothing cuts it short.
void wait_until(std::chrono::steady_clock::time_point deadline);
