#pragma once

// Reading integrity levels (see integrity.h) from Windows.

#include <windows.h>

#include <cstdint>
#include <optional>

// This process's level.
std::uint32_t read_own_integrity();

// The level of the process that owns window, or nullopt where Windows does
// not let this process read it.
std::optional<std::uint32_t> read_window_integrity(HWND window);
