#pragma once

#include "x_session.h"

#include <filesystem>

// At 10 ms, in several rounds: Pendravex with its window shown, Pendravex
// with its window unmapped (nothing of it is drawn), and the faithful sender,
// one after the other into the same receiver: what the program adds between
// a send and its arrival. Writes delivery.md.
int run_delivery(const std::filesystem::path& results, x_window receiver);
