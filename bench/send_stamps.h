#pragma once

// The shared memory that senders stamp their presses into: a count, then the
// stamps (nanoseconds on the monotonic clock). Writing one is a memory store,
// so stamping costs the sender next to nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct send_stamps {
    std::atomic<std::uint64_t> count;
    std::int64_t ns[(1 << 21) - 1];
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "shared between processes");

inline void record_send_stamp(send_stamps* stamps, std::int64_t ns)
{
    std::uint64_t at = stamps->count.fetch_add(1, std::memory_order_acq_rel);
    if (at < std::size(stamps->ns))
        stamps->ns[at] = ns;
}
