// The Windows release as a user gets it (scripts/package-windows, signed with
// a throw-away certificate by scripts/test): the installer run silently in a
// Wine prefix of its own, over an older version and while the program runs;
// what it installs, the Start-menu shortcut and the entry in Settings > Apps;
// the program started from the shortcut and from elsewhere; the silent
// uninstall; the zip's program; and every signature.

#include "screen_checks.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path release_dir = PENDRAVEX_RELEASE_DIR;
const fs::path stage_dir = PENDRAVEX_WINDOWS_PACKAGE_DIR "/stage/Pendravex";
const fs::path probe = PENDRAVEX_WINDOWS_BUILD_DIR "/tests/release_probe.exe";
const fs::path certificate = PENDRAVEX_TEST_SIGNING_DIR "/certificate.pem";
const fs::path prefix = PENDRAVEX_RELEASE_WINEPREFIX;
const fs::path installer_script = PENDRAVEX_SOURCE_DIR "/packaging/windows/pendravex.nsi";

const std::string uninstall_keys = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string uninstall_key = uninstall_keys + "\\Pendravex";

// Wine names the Windows user's profile after the Unix user.
const std::string user = getpwuid(getuid())->pw_name;
const fs::path user_dir = prefix / "drive_c/users" / user;
const fs::path install_dir = user_dir / "AppData/Local/Programs/Pendravex";
const fs::path shortcut = user_dir / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Pendravex.lnk";
const std::string windows_user_dir = "C:\\users\\" + user;
const std::string windows_shortcut =
    windows_user_dir + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Pendravex.lnk";
const std::string windows_install_dir = windows_user_dir + "\\AppData\\Local\\Programs\\Pendravex";

// Runs a shell command and returns its exit code and standard output.
std::pair<int, std::string> run(const std::string& command)
{
    std::string output;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {-1, output};
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        output.append(buffer, got);
    int status = pclose(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A command under Wine in the release's own prefix.
std::string in_prefix(const std::string& command)
{
    return "env WINEPREFIX=" + prefix.string() +
           " WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= " + command;
}

// The one installer of the version built, in the release folder.
fs::path release_file(const std::string& ending)
{
    for (const auto& entry : fs::directory_iterator(release_dir))
        if (entry.path().filename().string().ends_with(ending))
            return entry.path();
    return {};
}

// Runs an installer or uninstaller silently and waits until every program
// it started (an uninstaller copies itself and runs from the copy) is done.
int run_silently(const fs::path& program)
{
    int code = run(in_prefix("wine '" + program.string() + "' /S 2>/dev/null")).first;
    run(in_prefix("wineserver -w"));
    return code;
}

// The values of a registry query's output, by name, in the order listed.
std::vector<std::pair<std::string, std::string>> registry_values(const std::string& query_output)
{
    // Each value is a line "    NAME    REG_TYPE    VALUE".
    std::vector<std::pair<std::string, std::string>> values;
    std::istringstream lines(query_output);
    std::string text;
    while (std::getline(lines, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::istringstream fields(text);
        std::string name;
        std::string type;
        if (text.rfind("    ", 0) != 0 || !(fields >> name >> type) || type.rfind("REG_", 0) != 0)
            continue;
        std::string value;
        std::getline(fields >> std::ws, value);
        values.emplace_back(name, value);
    }
    return values;
}

// The uninstall entry's values by name; none without the entry.
std::map<std::string, std::string> uninstall_entry()
{
    auto [code, output] = run(in_prefix("wine reg query '" + uninstall_key + "' 2>/dev/null"));
    std::map<std::string, std::string> values;
    if (code == 0)
        for (const auto& [name, value] : registry_values(output))
            values[name] = value;
    return values;
}

// How many entries in Settings > Apps are named Pendravex, or -1 if the
// registry could not be read: a read that fails (Wine's reg, run right
// after an installer, was once seen to find none) is made again.
int entries_named_pendravex()
{
    std::pair<int, std::string> query;
    for (int attempt = 0; attempt < 3; ++attempt) {
        query = run(in_prefix("wine reg query '" + uninstall_keys + "' /s 2>/dev/null"));
        if (query.first == 0)
            break;
        std::this_thread::sleep_for(1s);
    }
    if (query.first != 0)
        return -1;
    auto values = registry_values(query.second);
    return static_cast<int>(std::count(values.begin(), values.end(),
                                       std::pair<std::string, std::string>{"DisplayName", "Pendravex"}));
}

// What the probe reads, as name to value.
std::map<std::string, std::string> probe_reads(const std::string& what, const std::string& file)
{
    std::map<std::string, std::string> values;
    auto [code, output] = run(in_prefix("wine '" + probe.string() + "' " + what + " '" + file + "'"));
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string text = output.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::size_t tab = text.find('\t');
        if (tab != std::string::npos)
            values[text.substr(0, tab)] = text.substr(tab + 1);
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return values;
}

bool signature_verifies(const fs::path& file)
{
    auto [code, output] =
        run("osslsigncode verify -CAfile '" + certificate.string() + "' -in '" + file.string() + "' 2>&1");
    return code == 0 && output.find("Succeeded") != std::string::npos;
}

std::string read_version_file()
{
    std::ifstream in(PENDRAVEX_WINDOWS_PACKAGE_DIR "/release.env");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("version='", 0) == 0)
            return line.substr(9, line.size() - 10);
    return {};
}

// Waits until no window of the program is left.
bool windows_are_gone()
{
    for (int i = 0; i < 100; ++i) {
        if (find_window("Pendravex") == 0)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class WindowsRelease : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        open_session();
        fs::remove_all(prefix);
        run(in_prefix(std::string(PENDRAVEX_SOURCE_DIR) + "/tests/sessions/windows/make-prefix"));
    }

    void SetUp() override
    {
        // A missing release fails, loudly: skipped tests would count as passed.
        ASSERT_FALSE(release_file("-setup-x64.exe").empty())
            << "no installer in " << release_dir << "; build it first: scripts/package-windows";
        ASSERT_TRUE(fs::exists(probe)) << "no " << probe << "; build the windows preset";
    }

    void TearDown() override
    {
        kill_program();
        run(in_prefix("wineserver -k"));
        windows_are_gone();
        set_program_command({PENDRAVEX_BINARY});
    }

    // The installer of the version built, installed silently.
    void install_current()
    {
        ASSERT_EQ(run_silently(release_file("-setup-x64.exe")), 0) << "the installer failed";
    }

    // The same files under an older version number, as a user's earlier
    // installation would be.
    fs::path make_older_installer()
    {
        fs::path older = fs::path(PENDRAVEX_WINDOWS_PACKAGE_DIR) / "pendravex-0.0.1-setup-x64.exe";
        auto [code, output] = run("makensis -V1 -DVERSION=0.0.1 -DAPP_ID=" PENDRAVEX_APP_ID
                                  " -DNAME=" PENDRAVEX_DISPLAY_NAME " -DSTAGE='" +
                                  stage_dir.string() + "' -DOUTFILE='" + older.string() + "' '" +
                                  installer_script.string() + "' 2>&1");
        EXPECT_EQ(code, 0) << output;
        return older;
    }

    // The program started as given, in dir; its window, or 0.
    x_window launch(const std::vector<std::string>& command, const fs::path& dir)
    {
        std::vector<std::string> full{"env", "WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all"};
        full.insert(full.end(), command.begin(), command.end());
        set_program_command(full);
        return launch_program(dir);
    }

    // The program started from its Start-menu shortcut, as Explorer starts
    // it (Wine's start returns once it has); its window, or 0.
    x_window start_from_shortcut()
    {
        run(in_prefix("wine start '" + windows_shortcut + "'"));
        x_window window = 0;
        for (int i = 0; i < 900 && !window; ++i) { // a minute and a half, as for launch_program
            std::this_thread::sleep_for(100ms);
            window = find_mapped_window("Pendravex");
        }
        std::this_thread::sleep_for(500ms); // let it draw
        return window;
    }

    void expect_logo_shown(x_window window, const std::string& how)
    {
        ASSERT_NE(window, 0u) << how << ": the window did not open";
        await_logo_area_drawn(window);
        EXPECT_GT(count_in_logo_area(window, is_blue), 500) << how << ": the logo is missing";
        EXPECT_EQ(count_in_logo_area(window, is_red), 0) << how << ": the red notice shows";
    }
};

TEST_F(WindowsRelease, EveryProgramAndInstallerIsSigned)
{
    EXPECT_TRUE(signature_verifies(release_file("-setup-x64.exe"))) << "the installer";
    EXPECT_TRUE(signature_verifies(stage_dir / "pendravex.exe")) << "the program in the zip";
    install_current();
    EXPECT_TRUE(signature_verifies(install_dir / "pendravex.exe")) << "the installed program";
    EXPECT_TRUE(signature_verifies(install_dir / "Uninstall.exe")) << "the uninstaller";
}

// winget installs from the manifests: they must name this installer, by its
// address and its hash, as a per-user one.
TEST_F(WindowsRelease, TheWingetManifestsDescribeTheInstaller)
{
    std::string version = read_version_file();
    fs::path manifests = release_dir / "winget/manifests/p/Pendravex/Pendravex" / version;
    for (const char* name : {"Pendravex.Pendravex.yaml", "Pendravex.Pendravex.locale.en-US.yaml"})
        EXPECT_TRUE(fs::exists(manifests / name)) << name;
    std::ifstream in(manifests / "Pendravex.Pendravex.installer.yaml");
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            fields[line.substr(line.find_first_not_of(" -"), colon - line.find_first_not_of(" -"))] =
                line.substr(colon + 2);
    }
    fs::path installer = release_file("-setup-x64.exe");
    std::string sha256 = run("sha256sum '" + installer.string() + "' | cut -c1-64").second;
    std::transform(sha256.begin(), sha256.end(), sha256.begin(), ::toupper);
    EXPECT_EQ(fields["InstallerSha256"] + "\n", sha256);
    EXPECT_TRUE(fields["InstallerUrl"].ends_with("/" + installer.filename().string()))
        << fields["InstallerUrl"];
    EXPECT_EQ(fields["PackageVersion"], version);
    EXPECT_EQ(fields["InstallerType"], "nullsoft");
    EXPECT_EQ(fields["Scope"], "user");
}

TEST_F(WindowsRelease, TheProgramNamesItselfAndItsVersion)
{
    std::string version = read_version_file();
    ASSERT_FALSE(version.empty());
    auto shown = probe_reads("version", "Z:" + (stage_dir / "pendravex.exe").string());
    EXPECT_EQ(shown["ProductName"], "Pendravex");
    EXPECT_EQ(shown["OriginalFilename"], "pendravex.exe");
    EXPECT_EQ(shown["FileVersion"], version);
    EXPECT_EQ(shown["ProductVersion"], version);
    EXPECT_FALSE(shown["FileDescription"].empty());
    EXPECT_FALSE(shown["CompanyName"].empty());
    EXPECT_NE(shown["LegalCopyright"].find("MIT"), std::string::npos);
}

// A newer version goes over an older one: one installation, one entry. While
// the program runs, Setup changes nothing and says so by its exit code.
TEST_F(WindowsRelease, InstallsOverAnOlderVersionButNeverWhileItRuns)
{
    std::string version = read_version_file();
    ASSERT_EQ(run_silently(make_older_installer()), 0);
    EXPECT_EQ(uninstall_entry()["DisplayVersion"], "0.0.1");

    ASSERT_NE(start_from_shortcut(), 0u);
    EXPECT_EQ(run(in_prefix("wine '" + release_file("-setup-x64.exe").string() + "' /S 2>/dev/null")).first,
              2)
        << "Setup must refuse while the program runs";
    EXPECT_EQ(uninstall_entry()["DisplayVersion"], "0.0.1") << "nothing was replaced";
    EXPECT_NE(find_window("Pendravex"), 0u) << "the program runs on";
    run(in_prefix("wineserver -k"));

    install_current();
    EXPECT_EQ(entries_named_pendravex(), 1);
    auto entry = uninstall_entry();
    EXPECT_EQ(entry["DisplayName"], "Pendravex");
    EXPECT_EQ(entry["DisplayVersion"], version);
    EXPECT_FALSE(entry["Publisher"].empty());
    EXPECT_EQ(entry["DisplayIcon"], windows_install_dir + "\\pendravex.exe,0");
    EXPECT_EQ(entry["InstallLocation"], windows_install_dir);
    EXPECT_EQ(entry["UninstallString"], "\"" + windows_install_dir + "\\Uninstall.exe\"");
    EXPECT_EQ(entry["QuietUninstallString"], "\"" + windows_install_dir + "\\Uninstall.exe\" /S");
    EXPECT_GT(std::strtol(entry["EstimatedSize"].c_str(), nullptr, 16), 100)
        << "in KB: " << entry["EstimatedSize"];

    for (const char* file : {"pendravex.exe", "Uninstall.exe", "LICENSE.txt", "README.txt", "images/bond.ico",
                             "images/lgfin.png"})
        EXPECT_TRUE(fs::exists(install_dir / file)) << file;
    // The uninstaller Setup wrote asks for no elevation either, and names
    // the release's version, as Windows reads them from it.
    auto [checked, why] = run(PENDRAVEX_SOURCE_DIR "/tests/package/check-pe-resources " + version + " '" +
                              (install_dir / "Uninstall.exe").string() + "' 2>&1");
    EXPECT_EQ(checked, 0) << why;
    auto link = probe_reads("shortcut", windows_shortcut);
    EXPECT_EQ(link["target"], windows_install_dir + "\\pendravex.exe");
    EXPECT_EQ(link["directory"], windows_install_dir) << "the shortcut starts the program in its folder";
}

TEST_F(WindowsRelease, TheInstalledProgramShowsItsLogoFromTheShortcutAndFromAnywhere)
{
    install_current();
    expect_logo_shown(start_from_shortcut(), "started from the shortcut");
    run(in_prefix("wineserver -k"));
    ASSERT_TRUE(windows_are_gone());
    // A command prompt in another folder, or a launcher, starts it elsewhere.
    expect_logo_shown(launch({"wine", (install_dir / "pendravex.exe").string()}, fs::temp_directory_path()),
                      "started from another working directory");
}

TEST_F(WindowsRelease, UninstallsSilentlyLeavingNothingBehind)
{
    install_current();
    ASSERT_FALSE(uninstall_entry().empty());
    EXPECT_EQ(run_silently(install_dir / "Uninstall.exe"), 0);
    EXPECT_FALSE(fs::exists(install_dir)) << "files are left in " << install_dir;
    EXPECT_FALSE(fs::exists(shortcut)) << "the Start-menu shortcut is left";
    EXPECT_TRUE(uninstall_entry().empty()) << "the entry in Settings > Apps is left";
    EXPECT_EQ(entries_named_pendravex(), 0);
}

// Something else holds Uninstall.exe open for a second as the uninstaller
// ends (a scanner looking at a file just run): the uninstaller tries again
// to delete it until it is let go, and the folder is gone afterwards.
TEST_F(WindowsRelease, UninstallsWhileItsOwnFileIsHeldForASecond)
{
    install_current();
    fs::path holder = PENDRAVEX_WINDOWS_BUILD_DIR "/tests/file_holder.exe";
    FILE* held = popen(in_prefix("wine '" + holder.string() + "' '" + windows_install_dir +
                                 "\\Uninstall.exe' 1000 2>/dev/null")
                           .c_str(),
                       "r");
    ASSERT_NE(held, nullptr);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, held), nullptr) << "the holder could not open Uninstall.exe";
    EXPECT_EQ(std::string(line).substr(0, 4), "held");
    EXPECT_EQ(run_silently(install_dir / "Uninstall.exe"), 0);
    pclose(held);
    EXPECT_FALSE(fs::exists(install_dir)) << "files are left in " << install_dir;
}

// While the program runs, the uninstaller removes nothing and says so by its
// exit code: run in place (as "_?=" does) it ends with 2; run as Settings
// runs it, from a copy of itself, it leaves everything as it was.
TEST_F(WindowsRelease, UninstallingWhileItRunsChangesNothing)
{
    install_current();
    ASSERT_NE(start_from_shortcut(), 0u);
    std::string uninstaller = (install_dir / "Uninstall.exe").string();
    EXPECT_EQ(
        run(in_prefix("wine '" + uninstaller + "' /S '_?=" + windows_install_dir + "' 2>/dev/null")).first, 2)
        << "the uninstaller must refuse while the program runs";
    run(in_prefix("wine '" + uninstaller + "' /S 2>/dev/null"));
    std::this_thread::sleep_for(5s); // the copy's time to do its work, were it to
    for (const char* file : {"pendravex.exe", "Uninstall.exe", "LICENSE.txt", "images/lgfin.png"})
        EXPECT_TRUE(fs::exists(install_dir / file)) << file << " was removed";
    EXPECT_TRUE(fs::exists(shortcut)) << "the shortcut was removed";
    EXPECT_FALSE(uninstall_entry().empty()) << "the entry in Settings > Apps was removed";
    EXPECT_NE(find_window("Pendravex"), 0u) << "the program runs on";

    run(in_prefix("wineserver -k"));
    ASSERT_TRUE(windows_are_gone());
    EXPECT_EQ(run_silently(install_dir / "Uninstall.exe"), 0);
    EXPECT_TRUE(uninstall_entry().empty());
}

// Run by hand while Pendravex runs, Setup asks the user to close it before
// it replaces anything; cancelled, it ends with 2, and nothing has changed.
TEST_F(WindowsRelease, RunByHandWhileItRunsSetupAsksBeforeReplacingAnything)
{
    ASSERT_EQ(run_silently(make_older_installer()), 0);
    ASSERT_NE(start_from_shortcut(), 0u);
    auto written = fs::last_write_time(install_dir / "pendravex.exe");
    std::string setup = release_file("-setup-x64.exe").string();
    auto setup_run = std::async(std::launch::async,
                                [&] { return run(in_prefix("wine '" + setup + "' 2>/dev/null")).first; });
    // Setup is given a minute and a half to ask, unless it ends first: on a
    // loaded machine 30 s were once not enough.
    x_window question = 0;
    bool setup_ended = false;
    for (int i = 0; i < 900 && !question && !setup_ended; ++i) {
        setup_ended = setup_run.wait_for(100ms) == std::future_status::ready;
        question = find_window("Pendravex Setup");
    }
    if (!question && !setup_ended)
        run(in_prefix("wineserver -k")); // or the test would wait for Setup forever
    ASSERT_NE(question, 0u) << "Setup did not ask; "
                            << (setup_ended ? "it ended with " + std::to_string(setup_run.get())
                                            : std::string("it runs on without a window"));
    EXPECT_EQ(uninstall_entry()["DisplayVersion"], "0.0.1") << "Setup changed the entry before asking";
    EXPECT_EQ(fs::last_write_time(install_dir / "pendravex.exe"), written)
        << "Setup replaced the program before asking";

    focus(question);
    press_key("Escape"); // Cancel
    ASSERT_EQ(setup_run.wait_for(30s), std::future_status::ready) << "Setup did not end when cancelled";
    EXPECT_EQ(setup_run.get(), 2);
    EXPECT_EQ(uninstall_entry()["DisplayVersion"], "0.0.1") << "nothing was replaced";
    EXPECT_EQ(fs::last_write_time(install_dir / "pendravex.exe"), written);
    EXPECT_NE(find_window("Pendravex"), 0u) << "the program runs on";

    run(in_prefix("wineserver -k"));
    ASSERT_TRUE(windows_are_gone());
    EXPECT_EQ(run_silently(install_dir / "Uninstall.exe"), 0);
}

// Installed first into a folder the user chose, an upgrade goes into that
// folder, under the one entry, and leaves no second copy in the default one.
TEST_F(WindowsRelease, AnUpgradeGoesIntoTheFolderTheUserChose)
{
    const std::string chosen = "C:\\Custom\\Pendravex";
    const fs::path chosen_dir = prefix / "drive_c/Custom/Pendravex";
    if (fs::exists(install_dir / "Uninstall.exe")) { // left by an earlier case
        ASSERT_EQ(run_silently(install_dir / "Uninstall.exe"), 0);
    }
    ASSERT_EQ(
        run(in_prefix("wine '" + make_older_installer().string() + "' /S '/D=" + chosen + "' 2>/dev/null"))
            .first,
        0);
    run(in_prefix("wineserver -w"));
    ASSERT_TRUE(fs::exists(chosen_dir / "pendravex.exe"))
        << "the first installation is not in the chosen folder";
    EXPECT_EQ(uninstall_entry()["InstallLocation"], chosen);

    install_current();
    EXPECT_EQ(entries_named_pendravex(), 1);
    auto entry = uninstall_entry();
    EXPECT_EQ(entry["DisplayVersion"], read_version_file());
    EXPECT_EQ(entry["InstallLocation"], chosen);
    EXPECT_FALSE(fs::exists(install_dir / "pendravex.exe"))
        << "the upgrade made a second copy in " << install_dir;
    EXPECT_EQ(probe_reads("shortcut", windows_shortcut)["target"], chosen + "\\pendravex.exe");

    EXPECT_EQ(run_silently(chosen_dir / "Uninstall.exe"), 0);
    EXPECT_FALSE(fs::exists(chosen_dir)) << "files are left in " << chosen_dir;
    EXPECT_TRUE(uninstall_entry().empty());
}

TEST_F(WindowsRelease, TheZipsProgramShowsItsLogoFromAnywhere)
{
    fs::path unpacked = fs::temp_directory_path() / ("pendravex-zip-" + std::to_string(getpid()));
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    ASSERT_EQ(
        run("unzip -q '" + release_file("-x64.zip").string() + "' -d '" + unpacked.string() + "'").first, 0);
    expect_logo_shown(
        launch({"wine", (unpacked / "Pendravex" / "pendravex.exe").string()}, fs::temp_directory_path()),
        "the zip's program started from another working directory");
    kill_program();
    fs::remove_all(unpacked);
}

} // namespace
