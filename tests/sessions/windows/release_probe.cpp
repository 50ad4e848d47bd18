// Reads, with Windows' own APIs, what Explorer shows of the released program,
// one "name<TAB>value" line each:
//   release_probe shortcut FILE.lnk   the shortcut's target and working directory
//   release_probe version FILE.exe    the version resource's strings

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void print(const wchar_t* name, const wchar_t* value)
{
    std::printf("%ls\t%ls\n", name, value);
}

// Prints nothing unless every step succeeds, so a caller gets both lines or exit code 1, and no
// half answer.
int read_shortcut(const wchar_t* path)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = L"";
    wchar_t directory[MAX_PATH] = L"";
    // The chain stops at the first failure, which leaves the pointers not yet reached null.
    // SLGP_RAWPATH asks for the target as the shortcut stores it, with any environment variables
    // unexpanded.
    bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))) &&
                SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                SUCCEEDED(file->Load(path, STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                SUCCEEDED(link->GetWorkingDirectory(directory, MAX_PATH));
    // Runs after success and failure alike; the texts are already in the local buffers, so they
    // outlast the link.
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (!read)
        return 1;
    print(L"target", target);
    print(L"directory", directory);
    return 0;
}

int read_version(const wchar_t* path)
{
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0)
        return 1;
    // VerQueryValueW hands back pointers into this block, so it must live until the last value is
    // printed.
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return 1;
    for (const wchar_t* name : {L"ProductName", L"FileDescription", L"CompanyName", L"LegalCopyright",
                                L"OriginalFilename", L"FileVersion", L"ProductVersion"}) {
        // Only this one language and code page block is searched, for instance
        // \StringFileInfo\040904B0\ProductName; strings filed under another block are not found.
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        // A missing string prints no line and still leaves the exit code at 0, so callers must
        // look for the names they need.
        if (VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && length > 0)
            print(name, value);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"shortcut") == 0)
        return read_shortcut(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"version") == 0)
        return read_version(argv[2]);
    std::fprintf(stderr, "usage: release_probe shortcut FILE.lnk | version FILE.exe\n");
    return 2;
}
