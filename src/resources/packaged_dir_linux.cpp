#include "resources.h"

#include <string_view>
#include <system_error>

namespace {

// Set by the package build, relative to the installed executable (for example
// ../share/pendravex from /usr/bin), so the package also works when unpacked
// under another root; empty in every other build.
constexpr std::string_view packaged_data_dir = PENDRAVEX_PACKAGED_DATA_DIR;

} // namespace

std::optional<std::filesystem::path> packaged_resource_directory()
{
    if (packaged_data_dir.empty())
        return std::nullopt;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return (executable.parent_path() / packaged_data_dir).lexically_normal();
}
