#pragma once

// Finding the shipped files. A packaged build looks them up in the package's
// data directory; any other build in the current working directory, never
// beside the executable.

#include <filesystem>
#include <optional>
#include <string_view>

inline constexpr std::string_view icon_relative_path = "images/bond.ico";
inline constexpr std::string_view lgfin_relative_path = "images/lgfin.png";

// A hostile image file must not take the machine's memory: no decoded image
// may need more than this many megabytes.
inline constexpr int decode_limit_mb = 64;

// The shipped file at relative_path (forward slashes), joined to the resource
// base directory by the platform's join. Does not test that it exists.
std::filesystem::path resource_path(std::string_view relative_path);

// Whether anything is at path, a file or not; false where that cannot be
// told.
bool something_exists_at(const std::filesystem::path& path);

// The base directory: packaged_dir when there is one, else the current
// working directory made absolute.
std::filesystem::path resource_base_directory(const std::optional<std::filesystem::path>& packaged_dir);

// The package's data directory, when this is a packaged build and it can be
// found. Per platform.
std::optional<std::filesystem::path> packaged_resource_directory();
