// The icon and the logo on Windows. The logo is decoded by WIC, recognising
// the format from the content, resized by our own resampler and drawn with
// its transparency over the window's background by a small window class of
// its own. A file that exists but cannot be used is treated as missing: the
// default icon, or the red notice.
//
// The logo's row is 128 by 64 at 96 DPI, scaled to the window's DPI by the
// rows' layout; the logo is resampled from the source straight to the row's
// size in pixels, and again whenever it is painted at another size (a DPI
// change), so that it is never stretched.

#include "branding.h"
#include "layout.h"
#include "rows_win32.h"

#include "engine/texts.h"
#include "resources/resize.h"
#include "resources/resources.h"

#include <wincodec.h>
#include <windows.h>

#include <system_error>
#include <vector>

namespace {

// The decoded source, straight RGBA, kept to resample from.
struct source_image {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    bool few_colours = false; // palette and one-bit images: nearest neighbour
};
source_image logo_source;
HBITMAP logo_img = nullptr; // premultiplied BGRA, at logo_img_size
SIZE logo_img_size{};

// Takes the format of the file's own frame, not of the converted pixels. Grey-scale formats are
// not in the list, so they go to the Lanczos filter.
bool is_palette_or_one_bit(const WICPixelFormatGUID& format)
{
    for (const GUID& few_colours :
         {GUID_WICPixelFormat1bppIndexed, GUID_WICPixelFormat2bppIndexed, GUID_WICPixelFormat4bppIndexed,
          GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormatBlackWhite})
        if (IsEqualGUID(format, few_colours))
            return true;
    return false;
}

// Decodes the first frame; nothing when the file cannot be used.
source_image decode_logo(const std::filesystem::path& path)
{
    source_image logo;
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
                converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data())))
            logo = {std::move(pixels), int(width), int(height), is_palette_or_one_bit(format)};
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, factory})
        if (object)
            object->Release();
    return logo;
}

HBITMAP create_premultiplied_bitmap(const std::vector<std::uint8_t>& rgba, SIZE size)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy; // top-down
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

// The logo at the row's size in pixels, resampled where it has none yet.
void resample_logo_to(SIZE size)
{
    if (logo_img && size.cx == logo_img_size.cx && size.cy == logo_img_size.cy)
        return;
    auto resize = logo_source.few_colours ? resize_nearest : resize_lanczos3;
    std::vector<std::uint8_t> pixels = resize(logo_source.rgba.data(), logo_source.width, logo_source.height,
                                              std::size_t(logo_source.width) * 4, size.cx, size.cy);
    if (HBITMAP resampled = create_premultiplied_bitmap(pixels, size)) {
        if (logo_img)
            DeleteObject(logo_img);
        logo_img = resampled;
        logo_img_size = size;
    }
}

void on_paint_logo(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (area.right > 0 && area.bottom > 0)
        resample_logo_to({area.right, area.bottom});
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, logo_img);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // GDI's own, rather than msimg32's AlphaBlend: gdi32 is one of the DLLs
    // Windows always takes from its own folder. Pixel for pixel: never
    // stretched.
    GdiAlphaBlend(dc, 0, 0, logo_img_size.cx, logo_img_size.cy, source, 0, 0, logo_img_size.cx,
                  logo_img_size.cy, blend);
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
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, rows_window(),
                           nullptr, wc.hInstance, nullptr);
}

} // namespace

void set_window_icon()
{
    auto icon_path = resource_path(icon_relative_path);
    if (!something_exists_at(icon_path))
        return;
    // The icon file's image nearest each size at the window's DPI.
    auto load = [&](int size_metric) {
        int size = GetSystemMetricsForDpi(size_metric, rows_dpi());
        return static_cast<HICON>(
            LoadImageW(nullptr, icon_path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    };
    // Each replaces the one of the DPI before, which is ours to destroy.
    for (auto [metric, which] : {std::pair{SM_CXICON, ICON_BIG}, std::pair{SM_CXSMICON, ICON_SMALL}})
        if (HICON icon = load(metric))
            if (auto before = reinterpret_cast<HICON>(
                    SendMessageW(rows_window(), WM_SETICON, which, reinterpret_cast<LPARAM>(icon))))
                DestroyIcon(before);
}

void add_logo_row()
{
    auto lgfin_path = resource_path(lgfin_relative_path);
    if (something_exists_at(lgfin_path)) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        logo_source = decode_logo(lgfin_path);
    }
    HWND logo_label = logo_source.rgba.empty() ? nullptr : create_logo_label();
    if (logo_label) {
        add_fixed_row(logo_label, logo_width, logo_height, logo_padding);
        return;
    }
    add_text_row(missing_logo_notice, notice_colour, logo_padding);
}
