// Finding the shipped files: under the package's data directory in a
// packaged build (packaged_dir_*.cpp), else under the current working
// directory. The resampler that fits the logo to its row is resize.cpp.

#include "resources.h"

#include <system_error>

bool something_exists_at(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::filesystem::path resource_base_directory(const std::optional<std::filesystem::path>& packaged_dir)
{
    if (packaged_dir)
        return *packaged_dir;
    std::error_code error;
    auto working_dir = std::filesystem::current_path(error);
    // With no working directory to be had, relative paths are the last resort.
    return error ? std::filesystem::path(".") : working_dir;
}

std::filesystem::path resource_path(std::string_view relative_path)
{
    return resource_base_directory(packaged_resource_directory()) / std::filesystem::path(relative_path);
}
