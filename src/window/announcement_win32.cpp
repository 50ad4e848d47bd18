#include "announcement_win32.h"

#include "engine/self_report_win32.h"
#include "engine/system_library_win32.h"

#include <unknwn.h>

#include <iterator>
#include <string>

namespace {

// UiaRaiseNotificationEvent's arguments (uiautomationcore.h; MinGW's
// headers lack them): a result the user caused, and only the latest of
// several kept.
constexpr int notification_kind_action_completed = 2;
constexpr int notification_processing_most_recent = 3;

using host_provider_call = HRESULT(WINAPI*)(HWND, IUnknown**);
using raise_notification_call = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
using allocate_string_call = BSTR(WINAPI*)(const OLECHAR*);
using free_string_call = void(WINAPI*)(BSTR);

// uiautomationcore is not a KnownDLL: from the system folder only; the
// notification is missing before Windows 10 1709 (and in Wine).
struct notification_calls {
    host_provider_call host_provider =
        system_function<host_provider_call>(L"uiautomationcore.dll", "UiaHostProviderFromHwnd");
    raise_notification_call raise =
        system_function<raise_notification_call>(L"uiautomationcore.dll", "UiaRaiseNotificationEvent");
    allocate_string_call allocate = system_function<allocate_string_call>(L"oleaut32.dll", "SysAllocString");
    free_string_call free = system_function<free_string_call>(L"oleaut32.dll", "SysFreeString");

    bool offered() const
    {
        return host_provider && raise && allocate && free;
    }
};

std::string utf8_of(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

bool raise_notification(const notification_calls& calls, HWND source, const std::wstring& text)
{
    IUnknown* provider = nullptr;
    if (FAILED(calls.host_provider(source, &provider)) || !provider)
        return false;
    BSTR display = calls.allocate(text.c_str());
    BSTR activity = calls.allocate(L"" PENDRAVEX_APP_ID L".status");
    HRESULT raised = display && activity ? calls.raise(provider, notification_kind_action_completed,
                                                       notification_processing_most_recent, display, activity)
                                         : E_OUTOFMEMORY;
    calls.free(display);
    calls.free(activity);
    provider->Release();
    return SUCCEEDED(raised);
}

// Where the screen reader listens. NVDA speaks a notification only from
// the program in the foreground (its UI Automation support drops those of
// background programs), and F5 and F9 are pressed in another program: with
// another window in front, the notification is raised on that window's
// host provider, so that the screen reader hears it from the program it is
// in; Narrator reads it from there as from anywhere. With no window in
// front (a desktop switching), or Pendravex's own, from the control itself.
HWND listening_window(HWND source)
{
    HWND foreground = GetForegroundWindow();
    return foreground && foreground != GetAncestor(source, GA_ROOT) ? foreground : source;
}

// Which window that is, for the tests' report.
std::string described(HWND listening, HWND source)
{
    if (listening == source)
        return "its own window";
    wchar_t title[256] = {};
    GetWindowTextW(listening, title, static_cast<int>(std::size(title)));
    return "the foreground window \"" + utf8_of(title) + "\"";
}

} // namespace

void announce(HWND source, std::u16string_view text)
{
    static const notification_calls calls;
    std::wstring wide(text.begin(), text.end());
    HWND listening = listening_window(source);
    bool raised = calls.offered() && raise_notification(calls, listening, wide);
    // A window that will not take it (another's, that has just gone, say):
    // from the control itself.
    if (!raised && calls.offered() && listening != source) {
        listening = source;
        raised = raise_notification(calls, source, wide);
    }
    if (reports_itself())
        report_itself(((raised ? "announced on " : "not announced (no UI Automation notifications) on ") +
                       described(listening, source) + ": " + utf8_of(wide))
                          .c_str());
}
