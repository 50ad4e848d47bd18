// The icon and the logo on Windows. The logo is decoded by WIC, recognising
// the format from the content, resized by our own resampler and drawn with
// its transparency over the window's background by a small window class of
// its own. A file that exists but cannot be used is treated as missing: the
// default icon, or the red notice.

#include "branding.h"
#include "layout.h"
#include "rows_win32.h"
#include "window_win32.h"

#include "engine/texts.h"
#include "resources/resize.h"
#include "resources/resources.h"

#include <wincodec.h>
#include <windows.h>

#include <system_error>
#include <vector>

namespace {

HBITMAP logo_img = nullptr; // 128 by 64, premultiplied BGRA, for the life of the window

bool is_palette_or_one_bit(const WICPixelFormatGUID& format)
{
    for (const GUID& few_colours :
         {GUID_WICPixelFormat1bppIndexed, GUID_WICPixelFormat2bppIndexed, GUID_WICPixelFormat4bppIndexed,
          GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormatBlackWhite})
        if (IsEqualGUID(format, few_colours))
            return true;
    return false;
}

// Decodes the first frame and resizes it; returns premultiplied RGBA, or
// nothing when the file cannot be used.
std::vector<std::uint8_t> decode_logo(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> logo;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 &&
        height > 0 && UINT64(width) * height * 4 <= UINT64(decode_limit_mb) << 20 &&
        SUCCEEDED(frame->GetPixelFormat(&format)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom))) {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        if (SUCCEEDED(
                converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()))) {
            auto resize = is_palette_or_one_bit(format) ? resize_nearest : resize_lanczos3;
            logo = resize(pixels.data(), int(width), int(height), std::size_t(width) * 4, logo_width,
                          logo_height);
        }
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, factory})
        if (object)
            object->Release();
    return logo;
}

HBITMAP create_premultiplied_bitmap(const std::vector<std::uint8_t>& rgba)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = logo_width;
    info.bmiHeader.biHeight = -logo_height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    auto* bgra = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        bgra[i] = rgba[i + 2];
        bgra[i + 1] = rgba[i + 1];
        bgra[i + 2] = rgba[i];
        bgra[i + 3] = rgba[i + 3];
    }
    return bitmap;
}

void on_paint_logo(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, logo_img);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetStretchBltMode(dc, HALFTONE);
    // GDI's own, rather than msimg32's AlphaBlend: gdi32 is one of the DLLs
    // Windows always takes from its own folder.
    GdiAlphaBlend(dc, 0, 0, area.right, area.bottom, source, 0, 0, logo_width, logo_height, blend);
    SelectObject(source, old);
    DeleteDC(source);
    EndPaint(window, &paint);
}

LRESULT CALLBACK on_logo_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        on_paint_logo(window);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

HWND create_logo_label()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_logo_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"" PENDRAVEX_DISPLAY_NAME L"Logo";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_root(),
                           nullptr, wc.hInstance, nullptr);
}

} // namespace

void set_window_icon()
{
    auto icon_path = resource_path(icon_relative_path);
    if (!something_exists_at(icon_path))
        return;
    auto load = [&](int size_metric) {
        int size = GetSystemMetrics(size_metric);
        return static_cast<HICON>(
            LoadImageW(nullptr, icon_path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    };
    if (HICON big = load(SM_CXICON))
        SendMessageW(window_root(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = load(SM_CXSMICON))
        SendMessageW(window_root(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void add_logo_row()
{
    auto lgfin_path = resource_path(lgfin_relative_path);
    if (something_exists_at(lgfin_path)) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::vector<std::uint8_t> img = decode_logo(lgfin_path);
        if (!img.empty())
            logo_img = create_premultiplied_bitmap(img);
    }
    HWND logo_label = logo_img ? create_logo_label() : nullptr;
    if (logo_label) {
        add_fixed_row(logo_label, logo_width, logo_height, logo_padding);
        return;
    }
    add_text_row(missing_logo_notice, notice_colour, logo_padding);
}
