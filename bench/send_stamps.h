#pragma once

// The shared memory that senders stamp their presses into: a count, then the
// stamps (nanoseconds on the monotonic clock). Writing one is a memory store,
// so stamping costs the sender next to nothing.

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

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

// In the benchmark: new shared memory for the stamps, its file descriptor
// in fd (for PENDRAVEX_BENCH_STAMPS_FD), or nullptr.
inline send_stamps* create_send_stamps(int& fd)
{
    fd = memfd_create("send-stamps", 0);
    if (fd < 0 || ftruncate(fd, sizeof(send_stamps)) != 0)
        return nullptr;
    void* memory = mmap(nullptr, sizeof(send_stamps), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<send_stamps*>(memory);
}

// In a sender that the benchmark preloaded a stamping library into: the
// memory that PENDRAVEX_BENCH_STAMPS_FD names, or nullptr.
inline send_stamps* shared_stamps()
{
    static send_stamps* stamps = []() -> send_stamps* {
        const char* fd = std::getenv("PENDRAVEX_BENCH_STAMPS_FD");
        if (!fd)
            return nullptr;
        void* memory =
            mmap(nullptr, sizeof(send_stamps), PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(fd), 0);
        return memory == MAP_FAILED ? nullptr : static_cast<send_stamps*>(memory);
    }();
    return stamps;
}

inline std::int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Stamps a press now, where the benchmark asked for stamps.
inline void stamp_press()
{
    if (send_stamps* stamps = shared_stamps())
        record_send_stamp(stamps, monotonic_ns());
}
