#include "stamps_at_sending.h"

#include "send_stamps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Press stamps from the senders themselves (see send_stamps.cpp), in
// nanoseconds on the same monotonic clock, in memory shared with them.
int stamps_fd = -1;
send_stamps* stamps = nullptr;

} // namespace

void open_send_stamps()
{
    stamps = create_send_stamps(stamps_fd);
    if (!stamps) {
        std::fprintf(stderr, "bench: no shared memory\n");
        std::exit(1);
    }
}

void write_send_stamp()
{
    record_send_stamp(stamps, monotonic_ns());
}

// Makes the next program started stamp its presses into the pipe.
void preload_send_stamps(bool on)
{
    if (on) {
        setenv("LD_PRELOAD", SEND_STAMPS_LIBRARY, 1);
        setenv("PENDRAVEX_BENCH_STAMPS_FD", std::to_string(stamps_fd).c_str(), 1);
    } else {
        unsetenv("LD_PRELOAD");
        unsetenv("PENDRAVEX_BENCH_STAMPS_FD");
    }
}

std::size_t sent_so_far()
{
    return std::min<std::size_t>(stamps->count.load(), std::size(stamps->ns));
}

std::vector<long long> sent_since(std::size_t first, std::size_t count)
{
    std::size_t end = std::min(first + count, sent_so_far());
    return {stamps->ns + std::min(first, end), stamps->ns + end};
}
