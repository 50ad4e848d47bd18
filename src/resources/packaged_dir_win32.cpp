#include "resources.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

// Set by the release build (the zip and the installer), relative to the
// executable's own folder; empty in a plain build, which looks in the working
// directory.
constexpr std::string_view packaged_data_dir = PENDRAVEX_PACKAGED_DATA_DIR;

} // namespace

std::optional<std::filesystem::path> packaged_resource_directory()
{
    if (packaged_data_dir.empty())
        return std::nullopt;
    // Paths may be longer than MAX_PATH; grow the buffer until the name fits.
    std::wstring executable(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
        if (length == 0)
            return std::nullopt;
        if (length < executable.size()) {
            executable.resize(length);
            break;
        }
        executable.resize(executable.size() * 2);
    }
    return (std::filesystem::path(executable).parent_path() / packaged_data_dir).lexically_normal();
}
