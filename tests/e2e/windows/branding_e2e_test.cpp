// The Windows window's logo, icon and status line as they are drawn: at
// every DPI and after a DPI change, from the working directory, without
// usable images, and with and without a font that has the status symbols.

#include "lanczos_reference.h"
#include "screen_checks.h"
#include "windows/wine_program.h"

#include <gtest/gtest.h>

#include <png.h>

namespace {

// The shipped logo, straight RGBA, as libpng reads it.
struct decoded_png {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

decoded_png read_png(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    decoded_png decoded;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    return decoded;
}

// How far the window's logo, at the window's DPI, lies from a Lanczos-3 of
// the source made straight at its row's size there (128 by 64 at 96 DPI,
// 10 pixels below the top, centred), over the window's background: the
// mean difference per channel, or -1 where the window cannot be read.
double logo_difference_at(x_window window, int dpi)
{
    static const decoded_png source = read_png(PENDRAVEX_SOURCE_DIR "/images/lgfin.png");
    int width = window_width(window);
    auto pixels = capture_window(window);
    if (pixels.empty() || source.rgba.empty())
        return -1;
    auto scaled = [&](int px) { return (px * dpi * 2 + 96) / (96 * 2); }; // as MulDiv rounds
    int logo_width = scaled(128), logo_height = scaled(64), top = scaled(10);
    int left = (width - logo_width) / 2;
    std::vector<std::uint8_t> reference =
        reference_resize(source.rgba, source.width, source.height, logo_width, logo_height);
    unsigned background = pixels.at(2 * static_cast<std::size_t>(width) + 2);
    double difference = 0;
    for (int y = 0; y < logo_height; ++y)
        for (int x = 0; x < logo_width; ++x) {
            unsigned drawn = pixels.at(static_cast<std::size_t>(top + y) * width + left + x);
            const std::uint8_t* p = &reference[(static_cast<std::size_t>(y) * logo_width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                int shift = 16 - 8 * c;
                double under = (background >> shift) & 0xFF;
                difference +=
                    std::abs(double((drawn >> shift) & 0xFF) - (p[c] + under * (255 - p[3]) / 255.0));
            }
        }
    return difference / (logo_width * logo_height * 3);
}

struct ScreenCase {
    int dpi; // 0: the prefix's own, 96
    int width;
    int height;
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << (c.dpi ? c.dpi : 96) << " DPI: " << c.width << " by " << c.height;
}

class WindowsScreens : public WindowsBuild, public ::testing::WithParamInterface<ScreenCase> {
  protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        if (!GetParam().dpi || HasFatalFailure())
            return;
        // A Wine prefix of its own whose screen is set to this DPI.
        std::string prefix = prefix_beside_the_tests("dpi");
        ASSERT_EQ(make_prefix_at_dpi(prefix, GetParam().dpi), 0);
        set_program_command(
            {"env", "WINEPREFIX=" + prefix, "wine", (windows_build / "pendravex.exe").string()});
    }
};

// The window measures 320 by 310 at 96 DPI, and scales with the screen's DPI.
TEST_P(WindowsScreens, OpensItsWindowWithTitleAndClientSizeAtTheScreensDpi)
{
    x_window window = launch_program(fs::temp_directory_path());
    ASSERT_NE(window, 0u) << describe_missing_window();
    EXPECT_EQ(window_title(window), "Pendravex");
    EXPECT_EQ(window_width(window), GetParam().width);
    EXPECT_EQ(window_height(window), GetParam().height);
}

// The logo is resampled from its source straight to its row's size at the
// screen's DPI, as closely as at 96 DPI, and its row stays centred.
TEST_P(WindowsScreens, DrawsTheLogoSharpAtTheScreensDpi)
{
    x_window window = launch_program(PENDRAVEX_SOURCE_DIR);
    ASSERT_NE(window, 0u) << describe_missing_window();
    await_logo_area_drawn(window);
    double difference = logo_difference_at(window, GetParam().dpi ? GetParam().dpi : 96);
    EXPECT_GE(difference, 0) << "the window could not be read";
    EXPECT_LT(difference, 1.0) << "mean difference from Lanczos-3 at the row's size";
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowsScreens,
                         ::testing::Values(ScreenCase{0, 320, 310}, ScreenCase{120, 400, 388},
                                           ScreenCase{144, 480, 465}, ScreenCase{192, 640, 620}));

// The window's text and icons at the screen's DPI, and after a change of it
// while the window is up (the tests' door sends WM_DPICHANGED, which Wine
// never does): the icons are of the DPI's sizes, the two status lines' fonts
// of their points at it, and every other row's the desktop's message font
// at it, so that no text stays small and no icon blurred at 125 to 200 %.
struct window_metrics {
    int dpi = 0;
    int big_icon = 0, small_icon = 0, message_font = 0;
    std::vector<std::pair<std::string, int>> row_fonts;
};

// The program's latest report of its window's metrics.
window_metrics latest_metrics(const std::vector<std::string>& reports)
{
    window_metrics m;
    for (const std::string& line : reports) {
        int big_w = 0, big_h = 0, small_w = 0, small_h = 0, dpi = 0, font = 0;
        if (std::sscanf(line.c_str(), "window at %d DPI: big icon %dx%d, small icon %dx%d, message font %d",
                        &dpi, &big_w, &big_h, &small_w, &small_h, &font) == 6) {
            m = window_metrics{dpi, big_w == big_h ? big_w : -1, small_w == small_h ? small_w : -1, font, {}};
            continue;
        }
        auto height = line.rfind("\": font height ");
        if (line.rfind("row \"", 0) == 0 && height != std::string::npos)
            m.row_fonts.push_back({line.substr(5, height - 5), std::stoi(line.substr(height + 15))});
    }
    return m;
}

int mul_div(int number, int numerator, int denominator)
{
    return (number * numerator + denominator / 2) / denominator;
}

void expect_metrics_at(const window_metrics& m, int dpi)
{
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    EXPECT_EQ(m.dpi, dpi);
    EXPECT_EQ(m.big_icon, mul_div(32, dpi, 96)) << "the window's icon";
    EXPECT_EQ(m.small_icon, mul_div(16, dpi, 96)) << "the title bar's icon";
    ASSERT_FALSE(m.row_fonts.empty()) << "no rows reported";
    for (const auto& [text, height] : m.row_fonts) {
        int wanted = text.rfind("Status:", 0) == 0            ? mul_div(10, dpi, 72)
                     : text.rfind("Next click delay", 0) == 0 ? mul_div(9, dpi, 72)
                                                              : m.message_font;
        EXPECT_EQ(height, wanted) << "the font of the row \"" << text << "\"";
    }
}

class WindowsMetricsAtDpi : public WindowsAsUsersMeetIt, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override
    {
        WindowsAsUsersMeetIt::SetUp();
        if (HasFatalFailure())
            return;
        // A Wine prefix of its own whose screen is set to this DPI.
        probe_prefix = prefix_beside_the_tests("dpi");
        ASSERT_EQ(make_prefix_at_dpi(probe_prefix, GetParam()), 0);
        set_program_command({"sh", "-c", "WINEPREFIX=\"$2\" exec wine \"$0\" 2>>\"$1\"",
                             program_for_tests.string(), reports.string(), probe_prefix});
    }
};

TEST_P(WindowsMetricsAtDpi, TextAndIconsAreOfTheScreensDpiAndOfANewOne)
{
    x_window window = launch_program(PENDRAVEX_SOURCE_DIR); // where the images are
    ASSERT_NE(window, 0u) << describe_missing_window();
    int dpi = GetParam();
    ASSERT_EQ(ask("window-metrics"), dpi);
    expect_metrics_at(latest_metrics(reported()), dpi);
    int changed = dpi == 96 ? 144 : 96;
    ASSERT_EQ(ask(("dpi " + std::to_string(changed)).c_str()), 1) << "the window did not take the DPI change";
    ASSERT_EQ(ask("window-metrics"), changed);
    expect_metrics_at(latest_metrics(reported()), changed);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowsMetricsAtDpi, ::testing::Values(96, 120, 144, 192));

TEST_F(WindowsBuild, DrawsTheLogoFromTheWorkingDirectory)
{
    x_window window = launch_program(PENDRAVEX_SOURCE_DIR);
    ASSERT_NE(window, 0u) << describe_missing_window();
    await_logo_area_drawn(window);
    EXPECT_GT(count_in_logo_area(window, is_blue), 500);
    EXPECT_EQ(count_in_logo_area(window, is_red), 0);
}

// What a working directory holds in place of usable images.
enum class unusable_images { none, broken };

class WindowsWithoutImages : public WindowsBuild, public ::testing::WithParamInterface<unusable_images> {};

TEST_P(WindowsWithoutImages, DrawsTheRedNoticeAndStillStarts)
{
    fs::path dir = fs::temp_directory_path();
    if (GetParam() == unusable_images::broken) {
        dir /= "pendravex-wine-bad-images-" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir / "images" / "bond.ico"); // a directory bearing the icon's name
        std::string logo = "\x89PNG\r\n\x1a\n but cut short";
        FILE* file = std::fopen((dir / "images" / "lgfin.png").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(logo.data(), 1, logo.size(), file);
        std::fclose(file);
    }
    x_window window = launch_program(dir);
    ASSERT_NE(window, 0u) << "the window must still start: " << describe_missing_window();
    await_logo_area_drawn(window);
    EXPECT_GT(count_in_logo_area(window, is_red), 20) << "the red notice stands in for the logo";
    if (GetParam() == unusable_images::broken) {
        kill_program();
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, WindowsWithoutImages,
                         ::testing::Values(unusable_images::none, unusable_images::broken),
                         [](const ::testing::TestParamInfo<unusable_images>& info) {
                             return info.param == unusable_images::none ? "Missing" : "Broken";
                         });

// With a font that has the cross and the check mark installed, the status
// line draws each of them from it, not as the empty box of a font without.
TEST_F(WindowsBuild, StatusSymbolsAreDrawnWithRealGlyphs)
{
    fs::path fonts = fs::path(getenv("WINEPREFIX")) / "drive_c" / "windows" / "Fonts";
    fs::copy_file("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", fonts / "Symbola_hint.ttf",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system("wine reg add 'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts' "
                          "/v 'Symbola (TrueType)' /d Symbola_hint.ttf /f >/dev/null 2>&1"),
              0);
    x_window window = launch(fs::temp_directory_path(), "1000", "0");
    ASSERT_NE(window, 0u) << describe_missing_window();
    for (const char* state : {"stopped", "running"}) {
        auto line = read_status_line(window);
        ASSERT_EQ(line.groups.size(), 3u)
            << state << ": the word, the symbol and the state; " << describe(line);
        EXPECT_TRUE(has_ink_inside(window, line.rows, line.groups[1])) << state << ": the symbol is a glyph";
        int symbol_width = line.groups[1].second - line.groups[1].first + 1;
        EXPECT_GE(symbol_width, 5) << state;
        press_key("F5");
        target_clicks_after(300ms);
    }
    press_key("F9");
}

// Where no installed font has the symbols, the line leaves them out and
// still reads "Status: Stopped": two words, no box between them.
TEST_F(WindowsBuild, WithoutASymbolFontTheStatusLineStillReadsInWords)
{
    // A prefix of its own that sees only the Liberation fonts, which lack both symbols.
    fs::path config = windows_build / "fonts-without-symbols.conf";
    std::FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "  <dir>/usr/share/fonts/truetype/liberation</dir>\n</fontconfig>\n",
               file);
    std::fclose(file);
    std::string prefix = prefix_beside_the_tests("nosymbols");
    // Made before the program starts, so that its windows are the only new ones.
    std::string make = "env WINEPREFIX=" + prefix + " FONTCONFIG_FILE=" + config.string() + " " + make_prefix;
    ASSERT_EQ(std::system(make.c_str()), 0);
    set_program_command({"env", "WINEPREFIX=" + prefix, "FONTCONFIG_FILE=" + config.string(), "wine",
                         (windows_build / "pendravex.exe").string()});
    x_window window = launch_program(fs::temp_directory_path());
    ASSERT_NE(window, 0u) << describe_missing_window();
    auto line = read_status_line(window);
    ASSERT_EQ(line.groups.size(), 2u)
        << "\"Status:\" and \"Stopped\", with nothing between; " << describe(line);
    EXPECT_LT(line.groups[1].first - line.groups[0].second, 10) << "one space apart, no blank cell";
    for (auto group : line.groups)
        EXPECT_GE(group.second - group.first, 20) << "words, not a box";
}

// The screen's scale changes while the window is up (Windows says so with
// WM_DPICHANGED, which Wine never sends; the tests' door sends it): the
// window and its rows take the new DPI, and the logo is resampled straight
// to its row's new size, not stretched.
TEST_F(WindowsAsUsersMeetIt, TheLogoIsResampledWhenTheDpiChanges)
{
    x_window window = launch_program(PENDRAVEX_SOURCE_DIR);
    ASSERT_NE(window, 0u) << describe_missing_window();
    await_logo_area_drawn(window);
    EXPECT_LT(logo_difference_at(window, 96), 1.0);
    ASSERT_EQ(ask("dpi 144"), 1) << "the window did not take the DPI change";
    std::this_thread::sleep_for(500ms); // the new layout painted
    double difference = logo_difference_at(window, 144);
    EXPECT_GE(difference, 0) << "the window could not be read";
    EXPECT_LT(difference, 1.0) << "mean difference from Lanczos-3 at 192 by 96";
}

} // namespace
