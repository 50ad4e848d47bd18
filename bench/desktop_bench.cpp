// Measures Pendravex on the Wayland desktops' ways of clicking, beside the
// benchmark's faithful sender on the same way (faithful_sender.cpp), in one
// headless session per desktop: rounds taken in turns (Pendravex, sender,
// sender, Pendravex, three times) at 1 and 10 ms, into the tests' Wayland window,
// which stamps each press as it arrives. Both senders stamp their presses
// as they hand them over: Pendravex through a preloaded library
// (press_stamps.cpp), the sender itself. Appends a table row per sender and
// wait to the file PENDRAVEX_BENCH_RESULTS names.
//
// The way is the one the desktop offers: the wlroots virtual pointer on
// sway; the portal's D-Bus calls on GNOME 43 and Plasma 5.27, the
// compositor's input socket (libei) on GNOME 48 and Plasma 6.3; and on
// Plasma, KWin's fake input for programs it knows by their entries.

#include "gnome_session.h"
#include "interval_stats.h"
#include "kde_session.h"
#include "line_reader.h"
#include "send_stamps.h"
#include "wlroots_session.h"

#include <fstream>
#include <sstream>

namespace {

constexpr std::chrono::milliseconds round_length{4000};
constexpr int turns_per_wait = 3; // each ABBA: Pendravex, sender, sender, Pendravex

struct Run {
    std::vector<long long> sent_ns;
    std::vector<long long> arrived_us;
};

struct Pooled {
    std::vector<double> sent_gaps_ms;
    std::vector<double> arrival_gaps_ms;

    void add(const Pooled& other)
    {
        sent_gaps_ms.insert(sent_gaps_ms.end(), other.sent_gaps_ms.begin(), other.sent_gaps_ms.end());
        arrival_gaps_ms.insert(arrival_gaps_ms.end(), other.arrival_gaps_ms.begin(),
                               other.arrival_gaps_ms.end());
    }

    void add(const Run& run)
    {
        for (std::size_t i = 1; i < run.sent_ns.size(); ++i)
            sent_gaps_ms.push_back((run.sent_ns[i] - run.sent_ns[i - 1]) / 1e6);
        std::vector<double> arrived = intervals_ms(run.arrived_us);
        arrival_gaps_ms.insert(arrival_gaps_ms.end(), arrived.begin(), arrived.end());
    }

    double rate_per_s() const
    {
        double total_ms = 0;
        for (double gap : arrival_gaps_ms)
            total_ms += gap;
        return arrival_gaps_ms.size() / (total_ms / 1000);
    }
};

// turn_ratios: the ratio in each ABBA turn alone, which shows how far the
// pooled one can be trusted.
std::string row(const std::string& desktop, const std::string& path, int wait_ms, const char* sender,
                const Pooled& pooled, double faithful_rate, const std::string& turn_ratios = {})
{
    Errors sending = errors_of(pooled.sent_gaps_ms, wait_ms);
    Errors arrival = errors_of(pooled.arrival_gaps_ms, wait_ms);
    char line[512];
    std::snprintf(
        line, sizeof line,
        "| %s | %s | %d ms | %s | %.1f | %.3f%s | %+.3f / %+.3f | %zu of %zu | %.3f / %+.3f | %zu |\n",
        desktop.c_str(), path.c_str(), wait_ms, sender, pooled.rate_per_s(),
        pooled.rate_per_s() / faithful_rate, turn_ratios.c_str(), sending.p50_ms, sending.p99_ms,
        sending.shorter, sending.intervals, wait_ms + arrival.p50_ms, arrival.p99_ms, arrival.shorter);
    return line;
}

template <class Desktop> class Bench : public Desktop {
  protected:
    void SetUp() override
    {
        Desktop::SetUp();
        stamps = create_send_stamps(stamps_fd);
        ASSERT_NE(stamps, nullptr) << "no shared memory for the stamps";
        this->program_environment = {{"LD_PRELOAD", PRESS_STAMPS_LIBRARY},
                                     {"PENDRAVEX_BENCH_STAMPS_FD", std::to_string(stamps_fd)}};
    }

    // The faithful sender, set up on the way that Pendravex took (its
    // argument); answer_desktop answers the desktop's question for it.
    void start_sender(const char* way, const std::function<void()>& answer_desktop = {})
    {
        this->start({FAITHFUL_SENDER_BINARY, way}, &sender_output, {}, nullptr, &sender_input);
        if (answer_desktop)
            answer_desktop();
        ASSERT_TRUE(pump_until([&] { return read_sender_line() == "ready"; }, 30s))
            << "the faithful sender could not click " << way;
    }

    std::string read_sender_line()
    {
        for (std::string line : read_complete_lines(sender_output, sender_pending))
            sender_lines.push_back(line);
        if (sender_lines.empty())
            return {};
        std::string line = sender_lines.front();
        sender_lines.erase(sender_lines.begin());
        return line;
    }

    std::vector<long long> arrivals_since(std::size_t first)
    {
        this->read_target();
        return {this->clicks_us.begin() + static_cast<long>(first), this->clicks_us.end()};
    }

    // Clicks that arrive after a sender stops belong to its round.
    void settle()
    {
        pump_until([&] { return (this->read_target(), false); }, 500ms);
    }

    Run run_pendravex()
    {
        this->read_target();
        std::size_t first_click = this->clicks_us.size();
        std::uint64_t first_stamp = stamps->count.load();
        this->press("Start (F5)");
        pump_until([&] { return (this->read_target(), false); }, round_length);
        this->press("Stop (F9)");
        settle();
        Run run;
        std::uint64_t last_stamp = std::min<std::uint64_t>(stamps->count.load(), std::size(stamps->ns));
        run.sent_ns.assign(stamps->ns + first_stamp, stamps->ns + last_stamp);
        run.arrived_us = arrivals_since(first_click);
        return run;
    }

    Run run_sender(int wait_ms)
    {
        this->read_target();
        std::size_t first_click = this->clicks_us.size();
        std::string command =
            "run " + std::to_string(wait_ms) + " " + std::to_string(round_length.count()) + "\n";
        EXPECT_EQ(write(sender_input, command.data(), command.size()), static_cast<ssize_t>(command.size()));
        Run run;
        std::size_t expected = 0;
        bool counted = false;
        pump_until(
            [&] {
                this->read_target();
                for (std::string line = read_sender_line(); !line.empty(); line = read_sender_line()) {
                    if (line.rfind("sent ", 0) == 0) {
                        expected = std::stoul(line.substr(5));
                        counted = true;
                    } else {
                        run.sent_ns.push_back(std::stoll(line));
                    }
                }
                return counted && run.sent_ns.size() == expected;
            },
            round_length + 10s);
        settle();
        run.arrived_us = arrivals_since(first_click);
        return run;
    }

    // Rounds in turns at each wait; a row per sender and wait.
    void measure(const std::string& desktop)
    {
        std::ostringstream rows;
        for (int wait_ms : {1, 10}) {
            this->fill_in("Delay (ms):", std::to_string(wait_ms));
            this->fill_in("Variance (ms):", "0");
            Pooled pendravex;
            Pooled faithful;
            std::string turn_ratios;
            for (int turn = 0; turn < turns_per_wait; ++turn) {
                Pooled pendravex_turn;
                Pooled faithful_turn;
                for (bool pendravex_round : {true, false, false, true}) {
                    if (pendravex_round)
                        pendravex_turn.add(run_pendravex());
                    else
                        faithful_turn.add(run_sender(wait_ms));
                }
                pendravex.add(pendravex_turn);
                faithful.add(faithful_turn);
                char ratio[16];
                std::snprintf(ratio, sizeof ratio, "%s%.2f", turn == 0 ? " (" : ", ",
                              pendravex_turn.rate_per_s() / faithful_turn.rate_per_s());
                turn_ratios += ratio;
            }
            turn_ratios += ")";
            ASSERT_FALSE(pendravex.sent_gaps_ms.empty()) << "no presses of Pendravex's were stamped";
            ASSERT_FALSE(pendravex.arrival_gaps_ms.empty()) << "no clicks of Pendravex's arrived";
            ASSERT_FALSE(faithful.arrival_gaps_ms.empty()) << "no clicks of the sender's arrived";
            rows << row(desktop, path, wait_ms, "Pendravex", pendravex, faithful.rate_per_s(), turn_ratios)
                 << row(desktop, path, wait_ms, "faithful sender", faithful, faithful.rate_per_s());
        }
        std::printf("%s", rows.str().c_str());
        const char* results = std::getenv("PENDRAVEX_BENCH_RESULTS");
        ASSERT_NE(results, nullptr) << "PENDRAVEX_BENCH_RESULTS names no file";
        std::ofstream(results, std::ios::app) << rows.str();
    }

    // Whether Pendravex asked for the compositor's input socket.
    bool took_input_socket(portal_question_monitor& monitor)
    {
        for (const portal_question& question : monitor.questions_from(this->program))
            if (question.method == "RemoteDesktop.ConnectToEIS")
                return true;
        return false;
    }

    int stamps_fd = -1;
    send_stamps* stamps = nullptr;
    int sender_input = -1;
    int sender_output = -1;
    std::string sender_pending;
    std::vector<std::string> sender_lines;
    std::string path; // the way of clicking, as the table names it
};

using SwayBench = Bench<SwaySession>;
using GnomeBench = Bench<Gnome>;
using KdeBench = Bench<Kde>;

TEST_F(SwayBench, PendravexBesideTheFaithfulSender)
{
    start_program();
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    path = "virtual pointer";
    start_sender("--wlr");
    ASSERT_FALSE(HasFatalFailure());
    measure("sway " + package_version("sway"));
}

TEST_F(GnomeBench, PendravexBesideTheFaithfulSender)
{
    portal_question_monitor monitor;
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    bool through_ei = took_input_socket(monitor);
    path = through_ei ? "libei" : "D-Bus";
    start_sender(through_ei ? "--ei" : "--portal", [&] { answer_remote_desktop_dialog(true); });
    ASSERT_FALSE(HasFatalFailure());
    std::string shell = gnome_shell_installed() ? "gnome-shell" : "mutter";
    measure("GNOME (" + shell + " " + package_version(shell.c_str()) + ")");
}

TEST_F(KdeBench, PendravexBesideTheFaithfulSender)
{
    portal_question_monitor monitor;
    start_program_and_target();
    ASSERT_FALSE(HasFatalFailure());
    bool through_ei = took_input_socket(monitor);
    path = through_ei ? "libei" : "D-Bus";
    start_sender(through_ei ? "--ei" : "--portal", [&] {
        pump_until([&] { return allow_remote_control_if_asked(); }, kwin_major_version() >= 6 ? 30s : 2s);
    });
    ASSERT_FALSE(HasFatalFailure());
    measure("KDE Plasma (KWin " + package_version("kwin-wayland") + ")");
}

// Where KWin knows both programs by their entries, both click through its
// fake input, and nothing asks.
class KdeFakeInputBench : public KdeBench {
  protected:
    void install_entries_before_kwin_starts() override
    {
        remove_desktop_entry();
        install_desktop_entry_as_scripts_run_does();
        std::ofstream(runtime_dir / "data/applications/faithful-sender.desktop")
            << "[Desktop Entry]\nType=Application\nName=Faithful sender\nExec=" FAITHFUL_SENDER_BINARY
               "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    }
};

TEST_F(KdeFakeInputBench, PendravexBesideTheFaithfulSender)
{
    portal_question_monitor monitor;
    start_program_and_target();
    ASSERT_FALSE(HasFatalFailure());
    for (const portal_question& asked : monitor.questions_from(program))
        ASSERT_NE(asked.method.rfind("RemoteDesktop.", 0), 0u)
            << "Pendravex asked the portal " << asked.method;
    path = "fake input";
    start_sender("--kwin");
    ASSERT_FALSE(HasFatalFailure());
    measure("KDE Plasma (KWin " + package_version("kwin-wayland") + ")");
}

} // namespace
