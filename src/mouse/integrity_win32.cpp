// Integrity levels from the processes' tokens: a token's mandatory label is
// a SID whose last sub-authority is the level.

#include "integrity_win32.h"
#include "integrity.h"

#include <cstddef>
#include <memory>

namespace {

std::optional<std::uint32_t> read_token_integrity(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    auto buffer = std::make_unique<std::byte[]>(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.get(), size, &size))
        return std::nullopt;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.get())->Label.Sid;
    UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0)
        return std::nullopt;
    return *GetSidSubAuthority(sid, count - 1);
}

std::optional<std::uint32_t> read_process_integrity(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::nullopt;
    std::optional<std::uint32_t> level = read_token_integrity(token);
    CloseHandle(token);
    return level;
}

} // namespace

std::uint32_t read_own_integrity()
{
    // Unreadable, it is taken for a standard user's.
    return read_process_integrity(GetCurrentProcess()).value_or(medium_integrity);
}

std::optional<std::uint32_t> read_window_integrity(HWND window)
{
    DWORD process_id = 0;
    if (!GetWindowThreadProcessId(window, &process_id))
        return std::nullopt;
    // The limited right is the one Windows grants across levels.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process)
        return std::nullopt;
    std::optional<std::uint32_t> level = read_process_integrity(process);
    CloseHandle(process);
    return level;
}
