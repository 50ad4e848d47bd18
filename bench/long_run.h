#pragma once

#include "x_session.h"

#include <filesystem>

// At 1 ms for 200,000 clicks: resident memory sampled every five seconds,
// every interval kept. Writes long-run.md.
int run_long(const std::filesystem::path& results, x_window receiver);
