// Reports what assistive technology is told about the running Pendravex
// window through MSAA, as a screen reader asks: one line per control on
// standard output, "ROLE<TAB>NAME" (the role's number, the name in UTF-8).

#include "utf8.h"

#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

// MinGW's import library resolves IID_IAccessible to an import thunk rather
// than the identifier's bytes, so it is spelt out here.
const IID iid_accessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

} // namespace

int main()
{
    if (FAILED(CoInitialize(nullptr)))
        return 2;
    HWND root = FindWindowW(L"Pendravex", L"Pendravex");
    if (!root)
        return 1;
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        IAccessible* accessible = nullptr;
        if (FAILED(AccessibleObjectFromWindow(child, OBJID_CLIENT, iid_accessible,
                                              reinterpret_cast<void**>(&accessible))))
            continue;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        BSTR value = nullptr;
        VARIANT role{};
        accessible->get_accName(self, &name);
        accessible->get_accRole(self, &role);
        accessible->get_accValue(self, &value);
        std::printf("%ld\t%s\t%s\n", role.vt == VT_I4 ? role.lVal : -1L, utf8(name ? name : L"").c_str(),
                    utf8(value ? value : L"").c_str());
        SysFreeString(name);
        SysFreeString(value);
        accessible->Release();
    }
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
