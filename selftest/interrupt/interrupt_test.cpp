// Nothing the suite started outlives it, however it ends: interrupted in the
// middle of a poll test, ended by a failing check that let its poll go, by a
// closed standard output, by fail fast abandoning a running test, or run
// with a worker stack far too small. The suite runs against fault_vesk with
// a poll that never ends by itself and leaves its process id behind
// (faulty_poll.cpp), and with a temp dir of its own that must be empty
// afterwards.
#include "interrupt_paths.hpp"
#include "selftest/faults/suite_run.hpp"

#include "common/deadline.hpp"
#include "harness/command.hpp"
#include "platform/dir_watch.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/tempdir.hpp"

#ifndef _WIN32
#include "selftest/leaks/process_scan.hpp"

#include <csignal>
#include <cstring>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nv::platform::EnvChange;
using nv::platform::Process;

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// One run of the suite as a child: a scratch folder for the polls' process
// ids, and the temp dir the suite makes its isolated homes in.
class SuiteChild : public ::testing::Test {
protected:
    nv::platform::TempDir scratch = nv::platform::TempDir::create("nv-interrupt-");
    nv::platform::TempDir temp = nv::platform::TempDir::create("nv-interrupt-tmp-");
    fs::path pid_dir = scratch.path() / "pids";

    void SetUp() override { fs::create_directory(pid_dir); }

    std::vector<EnvChange> environment(const std::string& fault, std::vector<EnvChange> extra = {}) const {
        std::vector<EnvChange> env = nv::faults::suite_environment({fault, "", pid_dir.string()});
        // Where the system's temporary directory is looked up.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.push_back({name, temp.path().string()});
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    Process start(const std::string& fault, std::vector<std::string> args, std::vector<EnvChange> extra = {}) const {
        nv::platform::StartOptions launch{fault_suite, std::move(args), environment(fault, std::move(extra))};
        // Alone in its group, so that an interrupt reaches it and its children only.
        launch.own_process_group = true;
        Process suite = Process::start(launch);
        suite.stdin_pipe().close();
        return suite;
    }

    // Waits until a poll has left its process id, or the suite has ended
    // without one. True when a poll is up.
    bool wait_for_poll(Process& suite) const {
        nv::platform::DirWatch watch = nv::platform::DirWatch::start(pid_dir);
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (!fs::is_empty(pid_dir)) return true;
            if (suite.try_wait()) return !fs::is_empty(pid_dir);
            // The timeout only lets us notice the suite's end.
            watch.wait(200ms);
        }
        return false;
    }

    // After the suite has ended: its temp dir is empty, and no poll it
    // started is still running.
    void expect_nothing_left() const {
        EXPECT_EQ(entries_of(temp.path()), std::vector<std::string>{}) << "left in the suite's temp dir";
        for (const auto& name : entries_of(pid_dir)) {
            EXPECT_FALSE(nv::platform::process_is_alive(std::stoll(name))) << "poll " << name << " outlived the suite";
        }
#ifndef _WIN32
        std::string running;
        for (const auto& process : nv::leaks::running_processes(fault_vesk, "TMPDIR=" + temp.path().string()))
            running += "\n  pid " + std::to_string(process.pid) + ": " + process.command_line;
        EXPECT_EQ(running, "") << "fault_vesk processes of the run still running";
#endif
    }
};

#ifdef __linux__
// The signal mask of a process's main thread as /proc shows it, in hex.
std::string blocked_signals(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:")) return line.substr(line.find_first_not_of(" \t", 7));
    }
    return "(unknown)";
}
#endif

std::string read_all(nv::platform::PipeEnd& pipe) {
    std::error_code ignored;
    return pipe.read_to_end(ignored);
}

// --- interrupted -----------------------------------------------------------

struct InterruptCase {
    std::string name;
    std::string fault;  // a deaf poll: the test waits in the middle of its poll
    std::string test;
    int signal;  // 0: Process::interrupt, as Ctrl+C (Ctrl+Break on Windows)
    bool no_capture = false;  // the test prints straight to our streams
};

void PrintTo(const InterruptCase& row, std::ostream* out) { *out << row.name; }

class InterruptedSuite : public SuiteChild, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedSuite, StopsItsPollsRemovesItsHomesAndEndsAsInterrupted) {
    const InterruptCase& row = GetParam();
    // Two threads: the pretty report names a test only with its result.
    std::vector<std::string> args = {"--test-threads=2", "--exact", row.test};
    if (row.no_capture) args.push_back("--no-capture");
    Process suite = start(row.fault, args);
    ASSERT_TRUE(wait_for_poll(suite)) << "the poll never came up";
    ASSERT_FALSE(suite.try_wait()) << "the suite ended before it was interrupted";
#ifdef __linux__
    // The suite blocks the interrupt signals in all its threads; a child
    // must not start with them blocked.
    for (const auto& poll : entries_of(pid_dir)) EXPECT_EQ(blocked_signals(poll), "0000000000000000");
#endif
    if (row.signal == 0) {
        try {
            suite.interrupt();
        } catch (const std::system_error& error) {
            suite.kill();
            suite.wait();
            // Wine delivers console events only within a console it created.
            GTEST_SKIP() << "no interrupt could be sent here: " << error.what();
        }
    } else {
#ifndef _WIN32
        ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), row.signal), 0) << std::strerror(errno);
#endif
    }

    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
#ifndef _WIN32
    // The signal's own end, as if the suite did not handle it: 128 + N in a shell.
    EXPECT_EQ(ended.status.signal, row.signal == 0 ? SIGINT : row.signal) << ended.status.describe();
    EXPECT_FALSE(ended.status.code.has_value());
#else
    // STATUS_CONTROL_C_EXIT, as a console program ended by Ctrl+C.
    EXPECT_EQ(ended.status.code_or_minus_one(), static_cast<int>(0xC000013Au)) << ended.status.describe();
#endif
    // What was reported stays; the interrupted test is not reported at all,
    // and nothing it meets during the clean-up (its child stopped and
    // reaped under it) is printed, captured or not.
    EXPECT_EQ(ended.stdout_bytes, "\nrunning 1 test\n");
    EXPECT_EQ(ended.stderr_bytes, "");
    expect_nothing_left();
}

const std::vector<InterruptCase> interrupt_cases = {
    // Held after the deferred send: the poll stalls from then on.
    {"deferred_test_interrupted", "poll-deaf-after-deferred", "deferred_send_does_not_wake_idle_poll", 0},
    // Held waiting for a poll that never prints.
    {"poll_test_interrupted", "poll-deaf", "native_poll_and_deliver", 0},
#ifndef _WIN32
    {"poll_test_sigterm", "poll-deaf", "native_poll_and_deliver", SIGTERM},
    {"poll_test_sighup", "poll-deaf", "native_poll_and_deliver", SIGHUP},
    {"poll_test_sigterm_no_capture", "poll-deaf", "native_poll_and_deliver", SIGTERM, true},
#endif
    {"poll_test_interrupted_no_capture", "poll-deaf", "native_poll_and_deliver", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSuite, ::testing::ValuesIn(interrupt_cases),
                         [](const auto& info) { return info.param.name; });

#ifndef _WIN32
// --- a second signal during the clean-up ---------------------------------

// Tools send two signals back to back: GNU timeout signals the suite and
// then its whole group, a CI agent terminates the process and then its
// group. The second arrives while the first one's clean-up runs; the run
// still ends as the first signal ends it, with nothing left.
struct SecondSignalCase {
    std::string name;
    int first;
    int second;
};

void PrintTo(const SecondSignalCase& row, std::ostream* out) { *out << row.name; }

class SecondSignal : public SuiteChild, public ::testing::WithParamInterface<SecondSignalCase> {};

TEST_P(SecondSignal, DuringTheCleanUpStillLeavesNothing) {
    const SecondSignalCase& row = GetParam();
    Process suite = start("poll-deaf", {"--exact", "native_poll_and_deliver"});
    ASSERT_TRUE(wait_for_poll(suite)) << "the poll never came up";
    // A signal of another number, so that the system cannot merge the two.
    ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), row.first), 0) << std::strerror(errno);
    ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), row.second), 0) << std::strerror(errno);
    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    // Ended by one of the two (the system hands pending signals over lowest
    // number first), as a program that does not handle it.
    EXPECT_TRUE(ended.status.signal == row.first || ended.status.signal == row.second) << ended.status.describe();
    EXPECT_EQ(ended.stdout_bytes, "\nrunning 1 test\n");
    EXPECT_EQ(ended.stderr_bytes, "");
    expect_nothing_left();
}

const std::vector<SecondSignalCase> second_signal_cases = {
    {"term_then_int", SIGTERM, SIGINT},
    {"int_then_term", SIGINT, SIGTERM},
    {"term_then_hup", SIGTERM, SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Pairs, SecondSignal, ::testing::ValuesIn(second_signal_cases),
                         [](const auto& info) { return info.param.name; });

// GNU timeout, both forms, ended while a poll hangs: signalled itself, it
// passes the signal on to the suite, and without --foreground to its whole
// process group as well (the suite and every vesk not in a group of its own).
class GnuTimeout : public SuiteChild, public ::testing::WithParamInterface<bool> {};

TEST_P(GnuTimeout, LeavesNothing) {
    const fs::path timeout = "/usr/bin/timeout";
    if (!fs::exists(timeout)) GTEST_SKIP() << "no " << timeout;
    std::vector<std::string> args;
    if (GetParam()) args.push_back("--foreground");
    for (std::string arg : {"600", fault_suite, "--exact", "native_poll_and_deliver"}) args.push_back(arg);
    nv::platform::StartOptions launch{timeout.string(), args, environment("poll-deaf")};
    launch.own_process_group = true;
    Process tool = Process::start(launch);
    tool.stdin_pipe().close();
    ASSERT_TRUE(wait_for_poll(tool)) << "the poll never came up";
    // As when its time is up, but without waiting for it.
    ASSERT_EQ(::kill(static_cast<pid_t>(tool.id()), SIGTERM), 0) << std::strerror(errno);
    const nv::harness::Outcome ended = nv::harness::wait_with_output(tool);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.stdout_bytes, "\nrunning 1 test\n");
    expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Forms, GnuTimeout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "foreground" : "group"; });
#endif

// --- ended without a chance to clean up -------------------------------------

// Whether the process with this id still runs (a zombie, ended but not yet
// reaped by whoever inherited it, runs no more).
bool runs(const std::string& pid) { return nv::platform::process_start_time(std::stoll(pid)).has_value(); }

using KilledSuite = SuiteChild;

// kill -9 on POSIX, TerminateProcess on Windows (what a CI time-out or
// `ctest --timeout` does): the suite's own clean-up never runs. Its hanging
// vesk dies with it all the same, and the next run removes the home it left.
TEST_F(KilledSuite, LeavesNoVeskAndTheNextRunRemovesItsHome) {
    Process suite = start("poll-deaf", {"--exact", "native_poll_and_deliver"});
    ASSERT_TRUE(wait_for_poll(suite)) << "the poll never came up";
    const std::vector<std::string> polls = entries_of(pid_dir);
    for (const auto& poll : polls) ASSERT_TRUE(runs(poll)) << "poll " << poll << " is not up";
    suite.kill();
    suite.wait();
    nv::common::wait_until([&] { return !std::ranges::any_of(polls, runs); }, 1s, 10ms);
    for (const auto& poll : polls) EXPECT_FALSE(runs(poll)) << "poll " << poll << " outlived the killed suite by 1 s";
    EXPECT_NE(entries_of(temp.path()), std::vector<std::string>{}) << "the killed suite cleaned up after all";

    Process next = start("", {"--exact", "native_list_empty"});
    const nv::harness::Outcome ended = nv::harness::wait_with_output(next);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.status.code_or_minus_one(), 0) << ended.status.describe();
    EXPECT_EQ(entries_of(temp.path()), std::vector<std::string>{}) << "left in the suite's temp dir";
}

// A suite started while another runs in the same temp folder (ctest -j)
// removes nothing of the other's: its home stays whole while it runs.
TEST_F(KilledSuite, NeverMeansARunStillGoing) {
    Process going = start("poll-deaf", {"--exact", "native_poll_and_deliver"});
    ASSERT_TRUE(wait_for_poll(going)) << "the poll never came up";
    // The running suite's own test goes on changing its home (the poll, the
    // message); what the run beside could take is the homes themselves.
    const auto homes = [&] {
        std::vector<std::string> seeded;
        for (const auto& name : entries_of(temp.path())) {
            if (fs::exists(temp.path() / name / ".claude" / "settings.json")) seeded.push_back(name);
        }
        return seeded;
    };
    const std::vector<std::string> before = homes();
    ASSERT_NE(before, std::vector<std::string>{});

    Process beside = start("", {"--exact", "native_list_empty"});
    const nv::harness::Outcome beside_ended = nv::harness::wait_with_output(beside);
    EXPECT_EQ(beside_ended.status.code_or_minus_one(), 0) << beside_ended.status.describe();
    EXPECT_EQ(entries_of(temp.path()), before) << "the run beside left or took something";
    EXPECT_EQ(homes(), before) << "the run beside took from the running suite's home";
    ASSERT_FALSE(going.try_wait()) << "the running suite ended";

    going.kill();
    going.wait();
}

// --- let go by a failing check ---------------------------------------------

// The poll test fails its check on `SENT:` and lets its poll go; that poll
// never ends by itself.
constexpr char let_go_fault[] = "poll-deaf-sent-on-stdout";
constexpr char poll_test[] = "native_poll_and_deliver";

using LetGoPoll = SuiteChild;

TEST_F(LetGoPoll, IsStoppedWhenTheSuiteEnds) {
    Process suite = start(let_go_fault, {"--exact", poll_test});
    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.status.code_or_minus_one(), 101);
    EXPECT_EQ(nv::faults::failed_tests(ended.stdout_bytes), std::vector<std::string>{poll_test});
    expect_nothing_left();
}

TEST_F(LetGoPoll, IsStoppedWhenTheSuitesOutputIsClosedEarly) {
    Process suite = start(let_go_fault, {"--exact", poll_test});
    // The reader goes away while the test runs, as `native_vesk | head -1`
    // does: the suite's next report line meets a closed pipe.
    ASSERT_TRUE(wait_for_poll(suite)) << "the poll never came up";
    suite.stdout_pipe().close();
    const std::string errors = read_all(suite.stderr_pipe());
    const nv::platform::ExitStatus status = suite.wait();
    EXPECT_EQ(status.code_or_minus_one(), 101) << status.describe() << "\n" << errors;
    EXPECT_NE(errors.find("error: io error"), std::string::npos) << errors;
    expect_nothing_left();
}

TEST_F(LetGoPoll, IsStoppedWhenFailFastAbandonsItsTest) {
    // native_deliver fails at once (`SENT:` on standard output) while the
    // deferred test still waits on its deaf poll: fail fast ends the run
    // with that test still running.
    Process suite = start(let_go_fault,
                          {"-Z", "unstable-options", "--fail-fast", "--test-threads=2", "--exact",
                           "deferred_send_does_not_wake_idle_poll", "native_deliver"},
                          {{"VESK_TEST_BOOTSTRAP", "1"}});
    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.status.code_or_minus_one(), 101);
    expect_nothing_left();
}

// --- worker stacks ----------------------------------------------------------

class TinyStack : public SuiteChild, public ::testing::WithParamInterface<const char*> {};

// A stack size far below what a test needs is raised to the runner's floor:
// the test runs to its failing check, and its poll is stopped as always.
TEST_P(TinyStack, StillRunsTheTestsAndLeavesNothing) {
    Process suite = start(let_go_fault, {"--exact", poll_test}, {{"VESK_TEST_MIN_STACK", GetParam()}});
    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.status.code_or_minus_one(), 101) << ended.status.describe();
    EXPECT_EQ(nv::faults::failed_tests(ended.stdout_bytes), std::vector<std::string>{poll_test});
    expect_nothing_left();
}

// Every test of the suite runs on the floor's stack: the whole suite passes.
TEST_P(TinyStack, IsEnoughForEveryTest) {
    Process suite = start("", {}, {{"VESK_TEST_MIN_STACK", GetParam()}});
    const nv::harness::Outcome ended = nv::harness::wait_with_output(suite);
    SCOPED_TRACE("report:\n" + ended.stdout_bytes.str() + "errors:\n" + ended.stderr_bytes.str());
    EXPECT_EQ(ended.status.code_or_minus_one(), 0) << ended.status.describe();
    EXPECT_NE(ended.stdout_bytes.find("test result: ok. 22 passed"), std::string::npos);
    expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyStack, ::testing::Values("1", "16384"));

}  // namespace
