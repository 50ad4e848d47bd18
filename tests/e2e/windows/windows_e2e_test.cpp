// The real Windows build, pendravex.exe, under Wine on a virtual X server,
// with a Win32 target window of ours (wine_target.exe) under the pointer
// that reports the clicks and keys it receives.

#include "lanczos_reference.h"
#include "line_reader.h"
#include "run_to_end.h"
#include "screen_checks.h"
#include "wait_checks.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path windows_build = PENDRAVEX_WINDOWS_BUILD_DIR;
// Makes the prefix WINEPREFIX names ready for the tests (a crash ends at once).
const std::string make_prefix = PENDRAVEX_SOURCE_DIR "/tests/sessions/windows/make-prefix";

// The target program and what it has reported so far.
pid_t target_pid = -1;
int target_output = -1;
std::string target_pending;
std::vector<long long> target_clicks_us;
std::vector<long> target_click_sent_ms; // the input's own time stamps
std::vector<unsigned> target_keys;

void read_target_reports()
{
    for (const std::string& text : read_complete_lines(target_output, target_pending)) {
        std::istringstream line(text);
        std::string kind;
        long long value = 0;
        long sent_ms = 0;
        line >> kind >> value >> sent_ms;
        if (kind == "click") {
            target_clicks_us.push_back(value);
            target_click_sent_ms.push_back(sent_ms);
        } else if (kind == "key") {
            target_keys.push_back(static_cast<unsigned>(value));
        }
    }
}

std::size_t target_clicks_after(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    read_target_reports();
    return target_clicks_us.size();
}

void start_target()
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    target_pid = fork();
    if (target_pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        std::string exe = (windows_build / "tests" / "wine_target.exe").string();
        execlp("wine", "wine", exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    target_output = pipe_ends[0];
    fcntl(target_output, F_SETFL, O_NONBLOCK);
}

std::vector<long long> intervals_us_from(std::size_t first)
{
    std::vector<long long> gaps;
    for (std::size_t i = first + 1; i < target_clicks_us.size(); ++i)
        gaps.push_back(target_clicks_us[i] - target_clicks_us[i - 1]);
    return gaps;
}

// F5, clicks for the given time, F9: the intervals between the clicks that
// arrived meanwhile.
std::vector<long long> intervals_us_clicking_for(std::chrono::milliseconds duration)
{
    std::size_t before = target_clicks_after(std::chrono::milliseconds(0));
    press_key("F5");
    target_clicks_after(duration);
    press_key("F9");
    return intervals_us_from(before);
}

// The vertical centres of the white boxes (the fields) down the middle of a window.
std::vector<int> white_boxes_down_the_middle(x_window window)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    std::vector<int> centres;
    int run_start = -1;
    for (int y = 0; y * width < static_cast<int>(pixels.size()); ++y) {
        bool white = pixels[static_cast<std::size_t>(y) * width + width / 2] == 0xFFFFFF;
        if (white && run_start < 0)
            run_start = y;
        if (!white && run_start >= 0) {
            if (y - run_start >= 8)
                centres.push_back((run_start + y) / 2);
            run_start = -1;
        }
    }
    return centres;
}

// Rows of the window that hold dark (text) pixels, as runs from top to bottom.
struct band {
    int top;
    int bottom; // inclusive
};

bool is_ink(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r + g + b < 3 * 110;
}

std::vector<band> ink_bands(const std::vector<unsigned>& pixels, int width)
{
    std::vector<band> bands;
    int height = static_cast<int>(pixels.size()) / width;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x)
            ink = is_ink(pixels[static_cast<std::size_t>(y) * width + x]);
        if (ink && (bands.empty() || bands.back().bottom != y - 1))
            bands.push_back({y, y});
        else if (ink)
            bands.back().bottom = y;
    }
    return bands;
}

// The inked column ranges of a band, split where at least min_gap blank
// columns lie between: the words of a line of text, and the symbol between them.
std::vector<std::pair<int, int>> ink_groups(const std::vector<unsigned>& pixels, int width, band b,
                                            int min_gap)
{
    std::vector<std::pair<int, int>> groups;
    for (int x = 0; x < width; ++x) {
        bool ink = false;
        for (int y = b.top; y <= b.bottom && !ink; ++y)
            ink = is_ink(pixels[static_cast<std::size_t>(y) * width + x]);
        if (!ink)
            continue;
        if (groups.empty() || x - groups.back().second > min_gap)
            groups.push_back({x, x});
        else
            groups.back().second = x;
    }
    return groups;
}

// The status line's ink: the second-lowest line of text in the window.
struct status_line_ink {
    band rows;
    std::vector<std::pair<int, int>> groups;
};

status_line_ink read_status_line(x_window window)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    auto bands = ink_bands(pixels, width);
    if (bands.size() < 2)
        return {};
    band status = bands[bands.size() - 2];
    return {status, ink_groups(pixels, width, status, 5)};
}

std::string describe(const status_line_ink& line)
{
    std::string text =
        "rows " + std::to_string(line.rows.top) + "-" + std::to_string(line.rows.bottom) + ", ink at";
    for (auto [from, to] : line.groups)
        text += " " + std::to_string(from) + "-" + std::to_string(to);
    return text;
}

// An empty box (what a font draws for a character it lacks) has no ink
// inside its outline; a real cross or check mark has.
bool has_ink_inside(x_window window, band rows, std::pair<int, int> columns)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    for (int y = rows.top + 2; y <= rows.bottom - 2; ++y)
        for (int x = columns.first + 2; x <= columns.second - 2; ++x)
            if (is_ink(pixels.at(static_cast<std::size_t>(y) * width + x)))
                return true;
    return false;
}

// Pixels of the whole window that pass the test; -1 if it is not shown.
template <typename Test> int count_in_window(x_window window, Test test)
{
    auto pixels = capture_window(window);
    return pixels.empty() ? -1 : static_cast<int>(std::count_if(pixels.begin(), pixels.end(), test));
}

// Runs one of the tests' Windows probes under Wine: the lines it printed,
// without their line ends.
std::vector<std::string> run_probe(const char* name)
{
    std::string probe = (windows_build / "tests" / name).string();
    FILE* out = popen(("wine " + probe).c_str(), "r");
    std::vector<std::string> lines;
    if (!out)
        return lines;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        lines.push_back(text.substr(0, text.find_last_not_of("\r\n") + 1));
    }
    pclose(out);
    return lines;
}

// What MSAA tells a screen reader about each control: role and name; and
// the value of each field, in the window's order.
std::vector<std::pair<long, std::string>>
read_accessible_controls(std::vector<std::string>* field_values = nullptr)
{
    constexpr long role_text = 42; // ROLE_SYSTEM_TEXT: an edit field
    std::vector<std::pair<long, std::string>> controls;
    for (const std::string& line : run_probe("msaa_probe.exe")) {
        auto tab = line.find('\t');
        auto second_tab = line.find('\t', tab + 1);
        if (tab == std::string::npos || second_tab == std::string::npos)
            continue;
        long role = std::stol(line.substr(0, tab));
        controls.push_back({role, line.substr(tab + 1, second_tab - tab - 1)});
        if (field_values && role == role_text)
            field_values->push_back(line.substr(second_tab + 1));
    }
    return controls;
}

// The text in each of the program's fields, in the window's order, as the
// program itself reads it.
std::vector<std::string> read_field_texts()
{
    return run_probe("field_probe.exe");
}

// The foreground window's class and title, as Windows has it.
std::string foreground_window()
{
    auto lines = run_probe("foreground_probe.exe");
    return lines.empty() ? std::string() : lines.front();
}

class WindowsBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        if (!fs::exists(windows_build / "pendravex.exe"))
            return;
        open_session();
        start_target();
    }

    static void TearDownTestSuite()
    {
        if (target_pid > 0) {
            kill(target_pid, SIGKILL);
            waitpid(target_pid, nullptr, 0);
        }
    }

    void SetUp() override
    {
        // A missing build fails, loudly: skipped tests would count as passed.
        ASSERT_TRUE(fs::exists(windows_build / "pendravex.exe"))
            << "no Windows build in " << windows_build << "; build it first: cmake --preset windows && "
            << "cmake --build --preset windows";
        set_program_command({"wine", (windows_build / "pendravex.exe").string()});
    }

    void TearDown() override
    {
        kill_program();
    }

    // Starts the program in dir and gives it a 'delay'/'variance' setting,
    // then gives the focus to the target window under the pointer.
    x_window launch(const fs::path& dir, const std::string& delay = "50", const std::string& variance = "0")
    {
        x_window window = launch_program(dir);
        if (window == 0) {
            ADD_FAILURE() << describe_missing_window();
            return 0;
        }
        // Wine activates a window, keyboard and all, when it is clicked; so
        // click into each field, found on the screen as the white boxes of
        // the window's middle column, and type there.
        focus(window);
        auto fields = white_boxes_down_the_middle(window);
        if (fields.size() < 2) {
            ADD_FAILURE() << "the window's two fields were not found on the screen";
            return 0;
        }
        // On a busy machine Wine may not yet have made the field the focus
        // when the keys come; what the fields hold is read back, and typed
        // again where it is not what was meant.
        const std::vector<std::string> meant{delay, variance};
        std::vector<std::string> texts;
        for (int attempt = 0; attempt < 4 && texts != meant; ++attempt) {
            for (std::size_t i = 0; i < 2; ++i) {
                if (i < texts.size() && texts[i] == meant[i])
                    continue;
                put_pointer_at(window, window_width(window) / 2, fields[i]);
                click_pointer();
                std::this_thread::sleep_for(200ms);
                clear_field_and_type(meant[i]);
            }
            texts = read_field_texts();
        }
        if (texts != meant) {
            ADD_FAILURE() << "the fields do not take what was typed: " << testing::PrintToString(texts);
            return 0;
        }
        focus_target_window();
        return window;
    }

    void focus_target_window()
    {
        x_window target = find_window("Pendravex test target");
        ASSERT_NE(target, 0u);
        focus(target);
        put_pointer_on(target);
        // Wine makes a window the active one, with the keyboard, when it is
        // clicked, as a user would do.
        click_pointer();
        target_clicks_after(300ms);
    }
};

// Only KnownDLLs, which Windows takes from its own folder: the list the
// release's header check reads.
TEST_F(WindowsBuild, ImportsOnlyKnownDlls)
{
    std::ifstream list(PENDRAVEX_SOURCE_DIR "/tests/package/known-dlls");
    std::set<std::string> known_dlls;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#')
            known_dlls.insert(line);
    ASSERT_FALSE(known_dlls.empty());
    FILE* dump =
        popen(("x86_64-w64-mingw32-objdump -p " + (windows_build / "pendravex.exe").string()).c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::vector<std::string> dlls;
    char line[512];
    while (std::fgets(line, sizeof line, dump)) {
        std::string text = line;
        auto at = text.find("DLL Name: ");
        if (at != std::string::npos)
            dlls.push_back(text.substr(at + 10, text.find_last_not_of("\r\n") - at - 9));
    }
    pclose(dump);
    ASSERT_FALSE(dlls.empty());
    for (std::string dll : dlls) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(known_dlls.count(dll)) << dll << " is not a KnownDLL";
    }
}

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
        std::string prefix =
            (windows_build / ("wineprefix-" + std::to_string(GetParam().dpi) + "dpi")).string();
        std::string set_dpi = "WINEPREFIX=" + prefix + " " + make_prefix + " && WINEPREFIX=" + prefix +
                              " wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " +
                              std::to_string(GetParam().dpi) + " /f >/dev/null 2>&1 && WINEPREFIX=" + prefix +
                              " wineserver -w";
        ASSERT_EQ(std::system(set_dpi.c_str()), 0);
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

// A start key and a stop key, pressed with modifiers held across them.
struct HeldKeys {
    std::vector<const char*> start_modifiers;
    std::vector<const char*> stop_modifiers;
};

void PrintTo(const HeldKeys& keys, std::ostream* os)
{
    for (const auto* modifiers : {&keys.start_modifiers, &keys.stop_modifiers}) {
        for (const char* modifier : *modifiers)
            *os << modifier << "+";
        *os << (modifiers == &keys.start_modifiers ? "F5, " : "F9");
    }
}

class WindowsHotKeys : public WindowsBuild, public ::testing::WithParamInterface<HeldKeys> {};

TEST_P(WindowsHotKeys, StartAndStopClicksIntoTheFocusedTargetWhichStillGetsTheKeys)
{
    ASSERT_NE(launch(fs::temp_directory_path()), 0u);
    read_target_reports();
    std::size_t keys_before = target_keys.size();

    std::size_t before = target_clicks_after(0ms);
    press_key("F6", GetParam().start_modifiers);
    EXPECT_EQ(target_clicks_after(300ms), before) << "F6 does nothing";

    press_key("F5", GetParam().start_modifiers);
    EXPECT_GE(target_clicks_after(1000ms), before + 5) << "F5 starts clicking";

    press_key("F9", GetParam().stop_modifiers);
    std::size_t stopped = target_clicks_after(50ms + 300ms); // the current wait, and slack
    EXPECT_EQ(target_clicks_after(500ms), stopped) << "no click after F9 and the current wait";

    std::vector<unsigned> keys(target_keys.begin() + static_cast<long>(keys_before), target_keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), 0x74u), keys.end()) << "the target still gets F5";
    EXPECT_NE(std::find(keys.begin(), keys.end(), 0x78u), keys.end()) << "the target still gets F9";
}

// Alt makes Windows report F5 as a system key; the hook takes both kinds.
INSTANTIATE_TEST_SUITE_P(Modifiers, WindowsHotKeys,
                         ::testing::Values(HeldKeys{{}, {}}, HeldKeys{{"Alt_L"}, {"Control_L"}},
                                           HeldKeys{{"Control_L"}, {"Alt_L"}}));

TEST_F(WindowsBuild, WorksFromTheKeyboardAlone)
{
    x_window window = launch_program(fs::temp_directory_path());
    ASSERT_NE(window, 0u) << describe_missing_window();
    // Bring the program forward by clicking its empty corner, as a user would
    // (Wine takes no keyboard focus from X alone): the keyboard focus must
    // land in a field, not on the bare window.
    focus(window);
    put_pointer_at(window, 3, 3);
    click_pointer();
    std::this_thread::sleep_for(300ms);
    put_pointer_on(find_window("Pendravex test target")); // where the clicks go
    clear_field_and_type("40");
    press_key("Tab");
    clear_field_and_type("0");
    press_key("Tab");
    std::size_t before = target_clicks_after(0ms);
    press_key("space"); // Start (F5)
    target_clicks_after(1500ms);
    // The clicks activate the target under the pointer, as on Windows, so the
    // program's buttons no longer have the keyboard: stop with the hot key.
    press_key("F9");
    auto gaps = intervals_us_from(before);
    ASSERT_GE(gaps.size(), 20u);
    expect_waits_of(gaps, 40'000);
    std::size_t stopped = target_clicks_after(300ms);
    EXPECT_EQ(target_clicks_after(300ms), stopped);
}

// Screen readers name each field by the caption before it, and read the
// buttons and both status lines by their exact texts, symbols included.
TEST_F(WindowsBuild, ScreenReadersReadEveryControlByItsText)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "1100", "150"), 0u);
    constexpr long role_text = 42; // ROLE_SYSTEM_TEXT: an edit field
    std::vector<std::string> values;
    auto controls = read_accessible_controls(&values);
    auto has = [&](const std::string& name) {
        return std::any_of(controls.begin(), controls.end(), [&](const auto& c) { return c.second == name; });
    };
    std::vector<std::string> fields;
    for (const auto& [role, name] : controls)
        if (role == role_text)
            fields.push_back(name);
    EXPECT_EQ(fields, (std::vector<std::string>{"Delay (ms):", "Variance (ms):"}));
    EXPECT_EQ(values, (std::vector<std::string>{"1100", "150"})) << "each field's value, whole";
    EXPECT_TRUE(has("Start (F5)"));
    EXPECT_TRUE(has("Stop (F9)"));
    EXPECT_TRUE(has("Status: \u274C Stopped")) << "the exact text, though the line draws the symbol itself";
    EXPECT_TRUE(has("Next click delay: N/A"));

    press_key("F5");
    target_clicks_after(300ms);
    controls = read_accessible_controls();
    press_key("F9");
    EXPECT_TRUE(has("Status: \u2714\uFE0F Running"));
}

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
    std::string prefix = (windows_build / "wineprefix-nosymbols").string();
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

// A second launch finds the first by its mutex, lets it take the
// foreground and ends; the one program left clicks as one.
TEST_F(WindowsBuild, ASecondLaunchBringsTheFirstForwardAndEndsSoF5StartsOneClicker)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    ASSERT_EQ(foreground_window(), "PendravexTestTarget\tPendravex test target");
    EXPECT_EQ(run_to_end({"wine", (windows_build / "pendravex.exe").string()}, 60s), 0)
        << "the second launch did not end by itself";
    EXPECT_EQ(count_shown_windows("Pendravex"), 1) << "a second window opened";
    EXPECT_TRUE(program_is_running());
    EXPECT_EQ(foreground_window(), "Pendravex\tPendravex") << "the first window did not come forward";

    focus_target_window();
    auto gaps = intervals_us_clicking_for(1500ms);
    ASSERT_GE(gaps.size(), 10u);
    expect_waits_of(gaps, 50'000); // two clickers would halve the intervals
}

// The first is found by its window's class, not by its title, which a
// folder or a browser tab of the same name may bear too: with such a window
// on top, a second launch still brings the first forward.
TEST_F(WindowsBuild, ASecondLaunchFindsTheFirstBesideAnotherWindowOfTheSameTitle)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    pid_t namesake = fork();
    if (namesake == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        exec_command({"wine", (windows_build / "tests" / "wine_target.exe").string(), "Pendravex"});
    }
    for (int i = 0; i < 300 && count_shown_windows("Pendravex") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_shown_windows("Pendravex"), 2) << "the other window of that title did not open";
    focus_target_window();
    EXPECT_EQ(run_to_end({"wine", (windows_build / "pendravex.exe").string()}, 60s), 0)
        << "the second launch did not end by itself";
    EXPECT_EQ(foreground_window(), "Pendravex\tPendravex") << "the first window did not come forward";
    kill(namesake, SIGKILL);
    waitpid(namesake, nullptr, 0);
}

// What Windows does to a program and Wine does not, done through the
// tests' build of the program (src/hotkeys/hook_seams_win32.h), which also
// reports, on its standard error, what it did.
class WindowsAsUsersMeetIt : public WindowsBuild {
  protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        reports = fs::temp_directory_path() / ("pendravex-reports-" + std::to_string(getpid()));
        fs::remove(reports);
        set_program_command({"sh", "-c", "exec wine \"$0\" 2>>\"$1\"",
                             (windows_build / "pendravex.exe").string(), reports.string()});
    }

    void TearDown() override
    {
        WindowsBuild::TearDown();
        fs::remove(reports);
    }

    // The seam probe's answer: how often the program installed its hook.
    int ask(const char* request)
    {
        std::string probe = (windows_build / "tests" / "seam_probe.exe").string();
        FILE* out = popen(("wine " + probe + " " + request).c_str(), "r");
        int installs = -1;
        if (out) {
            if (std::fscanf(out, "%d", &installs) != 1)
                installs = -1;
            pclose(out);
        }
        return installs;
    }

    // The program's reports, in order.
    std::vector<std::string> reported()
    {
        std::ifstream in(reports);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') // written in text mode
                line.pop_back();
            if (line.rfind(report_prefix, 0) == 0)
                lines.push_back(line.substr(report_prefix.size()));
        }
        return lines;
    }

    // Whether a click came within the limit of the moment a press was typed
    // (clicking may have ended since: F9 follows).
    bool a_click_within(std::size_t clicks_before, std::chrono::steady_clock::time_point typed,
                        std::chrono::milliseconds limit)
    {
        while (std::chrono::steady_clock::now() < typed + limit)
            if (target_clicks_after(20ms) > clicks_before)
                return true;
        return false;
    }

    // How many of the program's reports hold that text.
    std::size_t count_reported(const std::string& text)
    {
        auto lines = reported();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // Whether more than that many reports hold the text by then.
    bool reported_more_within(const std::string& text, std::size_t than,
                              std::chrono::steady_clock::time_point until)
    {
        for (;;) {
            if (count_reported(text) > than)
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Waits until the program has reported that line.
    bool reported_within(const std::string& line, std::chrono::milliseconds limit)
    {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until;) {
            auto lines = reported();
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool clicking_starts_within(std::chrono::milliseconds limit)
    {
        std::size_t before = target_clicks_after(0ms);
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;)
            if (target_clicks_after(50ms) > before + 2)
                return true;
        return false;
    }

    const std::string report_prefix = "pendravex test seam: ";
    // How long the witness waits for the hook to report a press it heard.
    static constexpr std::chrono::milliseconds hook_grace{1500};
    fs::path reports;
};

// Windows removes a keyboard hook that missed its time-out and tells no
// one. Taken away behind the listener's back, the hook comes back: F5
// typed into another program still starts clicking, within 5 s, once, and
// F9 then stops it at once.
TEST_F(WindowsAsUsersMeetIt, F5StillStartsClickingAfterWindowsDropsTheHook)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    int installs = ask("drop-hook");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F5");
    EXPECT_TRUE(clicking_starts_within(5s)) << "F5 went unheard once the hook was gone";
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(400ms), stopped) << "F9 did not stop clicking through the new hook";
    // The press heard by the witness alone was acted on once: one start,
    // and nothing undid the stop.
    EXPECT_EQ(target_clicks_after(2s), stopped);
}

// Start and Stop are told to screen readers as the status line changes,
// without the focus moving (a UI Automation notification where Windows
// offers it; Wine 8 offers none, and the program says so), once each, and
// the next delay, which changes at every click, is not. Each is raised
// where the screen reader listens: on the window in front, Pendravex's own
// or, for F5 and F9 pressed in another program, that program's (NVDA
// speaks only what the program in front raises).
TEST_F(WindowsAsUsersMeetIt, RunningAndStoppedAreAnnouncedOnceEachWhereTheScreenReaderListens)
{
    const std::string running = "Status: \u2714\uFE0F Running";
    const std::string stopped = "Status: \u274C Stopped";
    const std::string from_target = "the foreground window \"Pendravex test target\": ";
    const std::string from_itself = "its own window: ";
    // Where each announcement was raised, and what it said, in order.
    auto announced = [&](std::size_t at_least) {
        std::vector<std::string> raised;
        for (auto until = std::chrono::steady_clock::now() + 10s;
             raised.size() < at_least && std::chrono::steady_clock::now() < until;) {
            raised.clear();
            for (const std::string& line : reported())
                if (line.find("announced") != std::string::npos && line.find(" on ") != std::string::npos)
                    raised.push_back(line.substr(line.find(" on ") + 4));
            if (raised.size() < at_least)
                std::this_thread::sleep_for(50ms);
        }
        return raised;
    };
    x_window window = launch(fs::temp_directory_path(), "40", "0");
    ASSERT_NE(window, 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    target_clicks_after(300ms);
    press_key("F9");
    EXPECT_EQ(announced(2), (std::vector<std::string>{from_target + running, from_target + stopped}));

    // Start pressed in Pendravex's own window, from the keyboard (a click
    // into the variance field, Tab to Start): from itself; the clicks then
    // bring the target forward, where F9 is pressed.
    focus(window);
    auto fields = white_boxes_down_the_middle(window);
    ASSERT_GE(fields.size(), 2u) << "the window's two fields were not found on the screen";
    put_pointer_at(window, window_width(window) / 2, fields[1]);
    click_pointer();
    std::this_thread::sleep_for(300ms);
    put_pointer_on(find_window("Pendravex test target"));
    press_key("Tab");
    press_key("space"); // Start (F5)
    ASSERT_TRUE(clicking_starts_within(5s));
    target_clicks_after(300ms);
    press_key("F9");
    EXPECT_EQ(announced(4), (std::vector<std::string>{from_target + running, from_target + stopped,
                                                      from_itself + running, from_target + stopped}));
}

// The screen's scale changes while the window is up (Windows says so with
// WM_DPICHANGED, which Wine never sends; the tests' build has it sent): the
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

// A hook that is only slow (as on a busy machine) is not taken for gone:
// each press is acted on once, when the hook has reported it, and the hook
// is never installed again.
TEST_F(WindowsAsUsersMeetIt, ASlowHookIsNotTakenForGone)
{
    set_program_command({"sh", "-c", "PENDRAVEX_TEST_SLOW_HOOK_MS=600 exec wine \"$0\" 2>>\"$1\"",
                         (windows_build / "pendravex.exe").string(), reports.string()});
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    int installs = ask("count-installs");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F5");
    EXPECT_TRUE(clicking_starts_within(5s)) << "F5 went unheard";
    press_key("F9");
    std::this_thread::sleep_for(hook_grace + 1s);
    std::size_t stopped = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), stopped) << "F9 did not stop clicking for good";
    EXPECT_EQ(ask("count-installs"), installs) << "a slow hook was taken for gone";
}

// The hook is dropped between F5, which it heard, and F9, which only the
// witness hears: F9 still stops clicking, once the grace has run out, and
// the hook is installed again, once.
TEST_F(WindowsAsUsersMeetIt, F9StillStopsClickingWhenWindowsDropsTheHookAfterF5)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    int installs = ask("drop-hook");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F9");
    std::this_thread::sleep_for(5s);
    std::size_t stopped = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), stopped) << "F9 did not stop clicking within 5 s";
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again, once";
}

// The hook's thread held (as paging, a debugger or a loaded machine holds a
// thread; the tests' build holds it on request) for 3 s and for 9 s, with
// F5 and F9 typed in pairs inside the hold, as a user does: the first
// press waits for the hook a grace, and no press after it waits again, as
// the witness knows the hook is gone; clicking ends stopped, and the hook
// is installed again once, on a thread the held one cannot keep waiting.
struct HeldHook {
    std::chrono::milliseconds hold;
    int pairs; // of F5 then F9, 300 ms apart
};

void PrintTo(const HeldHook& c, std::ostream* os)
{
    *os << c.hold.count() << " ms, " << c.pairs << " pairs";
}

class WindowsHeldHook : public WindowsAsUsersMeetIt, public ::testing::WithParamInterface<HeldHook> {};

TEST_P(WindowsHeldHook, CostsOneGraceNotOnePerPress)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    int installs = ask("count-installs");
    std::string hold = "hold-hook " + std::to_string(GetParam().hold.count());
    auto held_at = std::chrono::steady_clock::now();
    ASSERT_EQ(ask(hold.c_str()), installs) << "the hook's thread was not held";
    for (int pair = 0; pair < GetParam().pairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1));
        // The first pair waits one grace; each after it is acted on at once.
        // (Acted on together, F5 and F9 may leave no click between them:
        // the status line's changes tell that each was acted on.)
        auto limit = pair == 0 ? hook_grace + 2s : 700ms;
        std::size_t running = count_reported("Running"), stopped = count_reported("Stopped");
        press_key("F5");
        auto typed = std::chrono::steady_clock::now();
        ASSERT_LT(typed, held_at + GetParam().hold) << "typed after the hold: the case asks nothing of it";
        std::this_thread::sleep_for(300ms); // a user's quick pair
        press_key("F9");
        EXPECT_TRUE(reported_more_within("Running", running, typed + limit))
            << "F5 not acted on within " << limit.count() << " ms of its press";
        EXPECT_TRUE(reported_more_within("Stopped", stopped, std::chrono::steady_clock::now() + limit))
            << "F9 not acted on";
        std::size_t last = target_clicks_after(0ms);
        EXPECT_EQ(target_clicks_after(200ms), last) << "clicking went on after F9";
    }
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again, once";
    // Once the held thread runs again, nothing it reports late is acted on.
    ASSERT_TRUE(reported_within("hook thread held for " + std::to_string(GetParam().hold.count()) + " ms",
                                GetParam().hold + 30s));
    std::size_t after = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), after) << "a late report started clicking again";
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    EXPECT_TRUE(a_click_within(before, std::chrono::steady_clock::now(), 700ms)) << "F5 after the hold";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(300ms), stopped) << "F9 after the hold";
}

INSTANTIATE_TEST_SUITE_P(Held, WindowsHeldHook, ::testing::Values(HeldHook{3000ms, 2}, HeldHook{9000ms, 4}));

// What Windows sends the listener at a change of the session, and to every
// top-level window at a change of power, and whether the hook, which
// Windows may have dropped meanwhile, is installed again at once.
struct SessionEvent {
    const char* what;
    const char* kind; // seam_probe's: "session" or "power"
    unsigned code;
    bool installs_again;
};

TEST_F(WindowsAsUsersMeetIt, TheHookIsInstalledAgainAsTheUserComesBack)
{
    const SessionEvent events[] = {
        {"the session locked", "session", 0x7 /* WTS_SESSION_LOCK */, false},
        {"the session unlocked", "session", 0x8 /* WTS_SESSION_UNLOCK */, true},
        {"a logon", "session", 0x5 /* WTS_SESSION_LOGON */, true},
        {"the console disconnected", "session", 0x2 /* WTS_CONSOLE_DISCONNECT */, false},
        {"the console connected", "session", 0x1 /* WTS_CONSOLE_CONNECT */, true},
        {"a remote connection", "session", 0x3 /* WTS_REMOTE_CONNECT */, true},
        {"a suspend", "power", 0x4 /* PBT_APMSUSPEND */, false},
        {"a resume by itself", "power", 0x12 /* PBT_APMRESUMEAUTOMATIC */, true},
        {"a resume by the user", "power", 0x7 /* PBT_APMRESUMESUSPEND */, true},
    };
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    auto registered = reported();
    EXPECT_NE(std::find(registered.begin(), registered.end(), "session changes registered"), registered.end())
        << "the listener did not register for the session's changes";
    int installs = ask("count-installs");
    ASSERT_GE(installs, 1) << "the program took no request";
    for (const SessionEvent& event : events) {
        SCOPED_TRACE(event.what);
        std::string send = std::string(event.kind) + " " + std::to_string(event.code);
        if (!event.installs_again) {
            ask(send.c_str());
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(ask("count-installs"), installs) << "installed again for nothing";
            continue;
        }
        ask("drop-hook");
        ask(send.c_str());
        ++installs;
        for (int i = 0; i < 30 && ask("count-installs") != installs; ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(ask("count-installs"), installs) << "not installed again at once";
        press_key("F5");
        EXPECT_TRUE(clicking_starts_within(1s)) << "F5, with the hook installed again";
        press_key("F9");
        target_clicks_after(300ms);
    }
    std::this_thread::sleep_for(hook_grace + 1s);
    EXPECT_EQ(ask("count-installs"), installs) << "the witness had to step in: a hook was not back";
}

// While clicking, the process opts out of Windows 11's throttling of hidden
// programs (execution speed, and the timer resolution); once stopped, it
// leaves it to Windows again.
TEST_F(WindowsAsUsersMeetIt, ClickingOptsOutOfPowerThrottlingUntilItStops)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    std::vector<std::string> throttling;
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            throttling.push_back(line);
    EXPECT_EQ(throttling, std::vector<std::string>{"power throttling control 0x5 state 0"});
    press_key("F9");
    std::this_thread::sleep_for(500ms); // the wait under way ends first
    throttling.clear();
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            throttling.push_back(line);
    EXPECT_EQ(throttling, (std::vector<std::string>{"power throttling control 0x5 state 0",
                                                    "power throttling control 0 state 0"}));
}

// A Start inside the last run's wait: the old run, ending after the new one
// has begun, leaves the throttling off while the new one clicks.
TEST_F(WindowsAsUsersMeetIt, AStartInsideTheLastWaitKeepsPowerThrottlingOff)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "1000", "0"), 0u);
    press_key("F5");
    std::size_t before = target_clicks_after(0ms);
    for (int i = 0; i < 50 && target_clicks_after(100ms) == before;)
        ++i;
    ASSERT_GT(target_clicks_after(0ms), before) << "F5 did not start clicking";
    press_key("F9");
    press_key("F5");                 // while the first run still waits out its second
    std::this_thread::sleep_for(2s); // the first run has ended meanwhile
    std::string last;
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            last = line;
    EXPECT_EQ(last, "power throttling control 0x5 state 0") << "throttled again while the new run clicks";
    press_key("F9");
}

// A window that clicks cannot reach (its process runs as administrator; the
// tests' build takes a title ending in "(as administrator)" for one): the
// window says so while the pointer is over it, and clicking goes on.
TEST_F(WindowsAsUsersMeetIt, OverAnAdministratorsWindowTheWindowSaysClicksCannotReachIt)
{
    x_window window = launch(fs::temp_directory_path(), "40", "0");
    ASSERT_NE(window, 0u);
    pid_t elevated = fork();
    if (elevated == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        exec_command(
            {"wine", (windows_build / "tests" / "wine_target.exe").string(), "Setup (as administrator)"});
    }
    x_window admin = 0;
    for (int i = 0; i < 300 && !(admin = find_window("Setup (as administrator)")); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(admin, 0u) << "the administrator's window did not open";
    const std::string notice = "No clicks reach this window: it runs as administrator";
    auto shows_notice = [&] {
        for (const auto& [role, name] : read_accessible_controls())
            if (name == notice)
                return true;
        return false;
    };
    EXPECT_FALSE(shows_notice());
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    int red_before = count_in_window(window, is_red); // running: the status line's symbol has none
    put_pointer_on(admin);
    bool shown = false;
    for (int i = 0; i < 50 && !(shown = shows_notice()); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(shown) << "the window did not say that clicks cannot reach the administrator's window";
    EXPECT_GT(count_in_window(window, is_red), red_before + 20) << "the line is not drawn in red";
    put_pointer_on(find_window("Pendravex test target"));
    EXPECT_TRUE(clicking_starts_within(5s)) << "clicking did not go on";
    bool gone = false;
    for (int i = 0; i < 50 && !(gone = !shows_notice()); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(gone) << "the line stayed over a window that clicks reach";
    EXPECT_EQ(count_in_window(window, is_red), red_before) << "red is left where the line was";
    press_key("F9");
    kill(elevated, SIGKILL);
    waitpid(elevated, nullptr, 0);
}

// The program as shipped (scripts/package-windows' own build, as the zip
// and the installer carry it), its hot keys pressed as users press them:
// after a pause, while it clicks or not. Windows may stop calling a hook
// whose thread has other input waiting once no key has come for a few
// seconds; F5 and F9 must act at once all the same.
class WindowsKeysAfterAPause : public WindowsBuild {
  protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        ASSERT_TRUE(fs::exists(shipped_program))
            << "no release build in " << shipped_program << "; make it first: scripts/package-windows";
        set_program_command({"wine", shipped_program.string()});
    }

    // Clicks that come after the key, at the 50 ms wait: those under way
    // when it was pressed and the one the wait under way may end in.
    static constexpr std::size_t clicks_within_one_wait = 3;
    const fs::path shipped_program = PENDRAVEX_WINDOWS_PACKAGE_DIR "/stage/Pendravex/pendravex.exe";
    static constexpr std::chrono::seconds pause{10};
};

class WindowsClickingForLong : public WindowsKeysAfterAPause,
                               public ::testing::WithParamInterface<std::chrono::seconds> {};

TEST_P(WindowsClickingForLong, F9StopsWithinOneWait)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    ASSERT_GT(target_clicks_after(1s), before + 5) << "F5 did not start clicking";
    std::this_thread::sleep_for(GetParam()); // no key meanwhile, only clicks
    std::size_t at_f9 = target_clicks_after(0ms);
    press_key("F9");
    std::size_t after_f9 = target_clicks_after(400ms);
    EXPECT_LE(after_f9 - at_f9, clicks_within_one_wait) << "F9 was acted on late";
    EXPECT_EQ(target_clicks_after(1s), after_f9) << "clicking went on after F9";
}

INSTANTIATE_TEST_SUITE_P(Pauses, WindowsClickingForLong, ::testing::Values(10s, 30s),
                         [](const ::testing::TestParamInfo<std::chrono::seconds>& info) {
                             return "After" + std::to_string(info.param.count()) + "s";
                         });

TEST_F(WindowsKeysAfterAPause, F5StartsWithinOneWait)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::this_thread::sleep_for(pause);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    EXPECT_GT(target_clicks_after(300ms), before) << "F5 was acted on late, or not at all";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(1s), stopped);
}

// F5 then F9 0.7 s apart, after a pause: one start, and one stop.
TEST_F(WindowsKeysAfterAPause, F5ThenF9GiveOneStartAndOneStop)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::this_thread::sleep_for(pause);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    std::size_t at_f9 = target_clicks_after(700ms);
    press_key("F9");
    EXPECT_GE(at_f9, before + 8) << "F5 did not start clicking at once";
    std::size_t after_f9 = target_clicks_after(400ms);
    EXPECT_LE(after_f9 - at_f9, clicks_within_one_wait) << "F9 was acted on late";
    EXPECT_EQ(target_clicks_after(2s), after_f9) << "clicking went on after F9";
}

class WindowsWaits : public WindowsBuild, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowsWaits, IntervalsFollowTheSetting)
{
    const char* delay_ms = GetParam();
    ASSERT_NE(launch(fs::temp_directory_path(), delay_ms, "0"), 0u);
    std::size_t before = target_clicks_after(0ms);
    auto gaps = intervals_us_clicking_for(3000ms);
    ASSERT_GE(gaps.size(), 10u);
    expect_waits_of(gaps, std::stol(delay_ms) * 1000);
    // Measured at the sending end, where the target's own scheduling does not
    // blur it: whole milliseconds, truncated, which cannot make an interval
    // look shorter than a whole number of milliseconds that it lasted.
    for (std::size_t i = before + 1; i < target_click_sent_ms.size(); ++i)
        EXPECT_GE(target_click_sent_ms[i] - target_click_sent_ms[i - 1], std::stol(delay_ms))
            << "interval " << i - before << " was sent early";
}

INSTANTIATE_TEST_SUITE_P(Delays, WindowsWaits, ::testing::Values("10", "100"));

} // namespace
