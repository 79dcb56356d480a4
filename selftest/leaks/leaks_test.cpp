// A full passing run of the suite leaves nothing behind: the suite runs as a
// child with TMPDIR pointed at a fresh private folder, and afterwards that
// folder must be empty (every isolated home removed) and no process of our
// vesk started by that run may still be running.
#include "process_scan.hpp"

#include "common/home_environment.hpp"
#include "harness/command.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using nv::leaks::running_processes;

std::string describe(const std::vector<nv::leaks::RunningProcess>& processes) {
    std::string text;
    for (const auto& process : processes) text += "\n  pid " + std::to_string(process.pid) + ": " + process.command_line;
    return text;
}

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a child writes to a pipe up to and including `marker`, or up to the
// end of the stream when the marker never comes.
std::string read_until(nv::platform::PipeEnd& pipe, std::string_view marker) {
    std::string text;
    char buffer[4096];
    std::error_code error;
    while (text.find(marker) == std::string::npos) {
        const std::size_t n = pipe.read(buffer, sizeof buffer, error);
        if (error || n == 0) break;
        text.append(buffer, n);
    }
    return text;
}

// A private temp dir for one run; everything the run starts inherits
// TMPDIR=<it>, which also tells its processes apart from anyone else's.
class PrivateTempDir : public ::testing::Test {
protected:
    nv::platform::TempDir temp = nv::platform::TempDir::create("nv-leaks-");
    std::string marker() const { return "TMPDIR=" + temp.path().string(); }
};

using AfterPassingSuiteRun = PrivateTempDir;

TEST_F(AfterPassingSuiteRun, LeavesNoIsolatedHomeAndNoVeskRunning) {
    const nv::harness::Outcome run =
        nv::harness::run_to_completion(nv::harness::Command(NV_NATIVE_VESK).env_set("TMPDIR", temp.path().string()));
    ASSERT_EQ(run.exit_code(), 0) << "the suite must pass for its leftovers to mean anything:\n" << run.stdout_text();

    EXPECT_EQ(entries_of(temp.path()), std::vector<std::string>{}) << "left in the temp dir by the suite";
    const auto left_running = running_processes(NV_VESK_BIN, marker());
    EXPECT_TRUE(left_running.empty()) << "vesk processes of the run still running:" << describe(left_running);
}

// The scan must see what it is there to catch: a vesk of this run that is
// still running, and no longer once it has ended.
using ProcessScan = PrivateTempDir;

TEST_F(ProcessScan, FindsARunningVeskOfThisRunOnlyWhileItRuns) {
    const fs::path home = temp.path() / "home";
    fs::create_directory(home);
    nv::platform::StartOptions launch;
    launch.program = NV_VESK_BIN;
    launch.args = {"poll", "leakprobe", "--setup", "--once"};
    for (auto& [name, value] : nv::common::home_environment(home)) launch.env.push_back({name, value});
    launch.env.push_back({"TMPDIR", temp.path().string()});
    nv::platform::Process poll = nv::platform::Process::start(launch);
    const std::string said = read_until(poll.stderr_pipe(), "READY:leakprobe");
    ASSERT_NE(said.find("READY:leakprobe"), std::string::npos) << "the poll did not start: " << said;

    const auto while_running = running_processes(NV_VESK_BIN, marker());
    EXPECT_TRUE(running_processes(NV_VESK_BIN, "TMPDIR=/nowhere/else").empty()) << "another run's marker matched";
    poll.kill();
    poll.wait();
    ASSERT_EQ(while_running.size(), 1u) << describe(while_running);
    EXPECT_EQ(while_running.front().pid, poll.id());
    EXPECT_NE(while_running.front().command_line.find("poll leakprobe"), std::string::npos)
        << while_running.front().command_line;
    EXPECT_TRUE(running_processes(NV_VESK_BIN, marker()).empty()) << "an ended vesk still counted";
}

}  // namespace
