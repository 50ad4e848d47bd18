#include "resources.h"

// The Windows release is a plain folder, not an installed package: its
// images are found through the working directory, which Explorer sets to the
// program's own folder.
std::optional<std::filesystem::path> packaged_resource_directory()
{
    return std::nullopt;
}
