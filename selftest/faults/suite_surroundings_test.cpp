// The suite where a build pipeline, a service or an IDE starts it: with no
// standard input at all, with standard input on the null device, and with
// a temporary directory whose path is long (past the old 260-character
// limit of Windows) and not ASCII. The tests chosen run every kind of child
// the suite starts: commands run to completion, and a poll child that
// inherits the suite's standard input.
#include "suite_run.hpp"

#include "fault_paths.hpp"
#include "common/utf8_path.hpp"
#include "harness/command.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace nv::faults {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> chosen_tests{"--exact", "native_setup", "native_reply", "native_poll_and_deliver",
                                            "deferred_send_does_not_wake_idle_poll"};

harness::Outcome run_suite_with_stdin(platform::Stdio stdin_mode, std::vector<platform::EnvChange> env) {
    platform::StartOptions launch{fault_suite, chosen_tests, std::move(env)};
    launch.stdin_mode = stdin_mode;
    platform::Process child = platform::Process::start(launch);
    return harness::wait_with_output(child);
}

struct StdinCase {
    const char* label;
    platform::Stdio mode;
};

class SuiteStandardInput : public ::testing::TestWithParam<StdinCase> {};

TEST_P(SuiteStandardInput, TheChosenTestsPass) {
    const auto scratch = platform::TempDir::create("nv-suite-stdin-");
    const fs::path record_file = scratch.path() / "record", pid_dir = scratch.path() / "pids";
    fs::create_directory(pid_dir);
    const harness::Outcome run =
        run_suite_with_stdin(GetParam().mode, suite_environment({"", record_file.string(), pid_dir.string()}));
    EXPECT_EQ(run.exit_code(), 0) << run.stdout_bytes.str() << run.stderr_bytes.str();
    EXPECT_NE(run.stdout_bytes.str().find("test result: ok. 4 passed"), std::string::npos) << run.stdout_bytes.str();
}

INSTANTIATE_TEST_SUITE_P(Modes, SuiteStandardInput,
                         ::testing::Values(StdinCase{"closed", platform::Stdio::closed},
                                           StdinCase{"null_device", platform::Stdio::null}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SuiteTemporaryDirectory, ALongNonAsciiPathWorksAndIsLeftEmpty) {
    // Wine's C runtime lists no folder past 260 characters, so our vesk's
    // look into a deep home fails there; real Windows lists it, since our
    // programs declare themselves long-path aware (where the system has long
    // paths switched on). The homes themselves are made and removed under
    // wine as well (TempDirPromises.ALongNonAsciiTemporaryFolderIsUsedAsItIs).
    if (platform::windows_is_emulated())
        GTEST_SKIP() << "not judged under wine: its C runtime lists no folder past 260 characters";
    const auto scratch = platform::TempDir::create("nv-suite-tmp-");
    // Each level 40 characters, several of them outside ASCII; eight levels
    // take the path well past 260 characters before the suite adds its own.
    fs::path long_tmp = scratch.path();
    for (int level = 0; level < 8; ++level)
        long_tmp /= fs::path(u8"Zwischenablage-\u00e4\u00f6\u00fc-\u00df-\u20ac-\u30c6\u30b9\u30c8-" +
                             std::u8string(1, static_cast<char8_t>(u8'0' + level)));
    fs::create_directories(long_tmp);
    ASSERT_GT(long_tmp.native().size(), 260u);
    const fs::path record_file = scratch.path() / "record", pid_dir = scratch.path() / "pids";
    fs::create_directory(pid_dir);

    std::vector<platform::EnvChange> env = suite_environment({"", record_file.string(), pid_dir.string()});
    // The environment carries UTF-8 whatever the system's narrow encoding.
    const std::string tmp = common::utf8_of(long_tmp);
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) env.push_back({name, tmp});
    const harness::Outcome run = run_suite_with_stdin(platform::Stdio::piped, std::move(env));
    EXPECT_EQ(run.exit_code(), 0) << run.stdout_bytes.str() << run.stderr_bytes.str();
    EXPECT_NE(run.stdout_bytes.str().find("test result: ok. 4 passed"), std::string::npos) << run.stdout_bytes.str();
    // Every isolated home was made there and is gone again.
    EXPECT_TRUE(fs::is_empty(long_tmp));
}

}  // namespace
}  // namespace nv::faults
