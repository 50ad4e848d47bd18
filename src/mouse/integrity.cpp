/*
 * Decides reach by comparing integrity levels as numbers.
 */
#include "integrity.h"

bool clicks_reach(std::uint32_t own_level, std::optional<std::uint32_t> target_level)
{
    // Unreadable target: own 0x3000 gives false, 0x4000 true.
    if (!target_level)
        return own_level >= system_integrity;
    return *target_level <= own_level;
}
