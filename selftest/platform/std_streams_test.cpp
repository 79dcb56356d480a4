// Children's standard streams at the edges: a parent that has no standard
// input, or has it on the null device, hands its children a readable one
// (the null device), never a missing or stale handle; a child's writes of
// zero bytes between real ones do not end its output early.
#include "probe.hpp"

#include <gtest/gtest.h>

namespace nv::platform::selftest {
namespace {

// The probe, started with `stdin_mode`, starts itself once more with its
// standard input inherited; the grandchild reads it to the end.
ProbeRun relay_with_stdin(Stdio stdin_mode) {
    LaunchOptions launch{NV_PLATFORM_PROBE, {"relay", "stdin-report"}, {}};
    launch.stdin_mode = stdin_mode;
    launch.stderr_mode = Stdio::inherit;
    Process relay = Process::spawn(launch);
    std::error_code error;
    const std::string report = relay.stdout_pipe().read_to_end(error);
    ProbeRun run{{}, relay.wait()};
    if (error) throw std::system_error(error, "reading the relay's report");
    for (std::size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos; start = end + 1)
        run.fields.push_back(report.substr(start, end - start));
    return run;
}

struct StdinCase {
    const char* label;
    Stdio mode;
};

class InheritedStdin : public ::testing::TestWithParam<StdinCase> {};

TEST_P(InheritedStdin, IsReadableAndEmptyWhenTheParentHasNoRealOne) {
    const ProbeRun run = relay_with_stdin(GetParam().mode);
    ASSERT_TRUE(run.status.success()) << run.status.describe();
    EXPECT_EQ(run.fields, std::vector<std::string>{"read 0"});
}

// A parent started with no standard input at all is not among the cases:
// the system may then give it the input of a console of its own (wine does,
// for the hidden console of a child started without a window), and a
// grandchild reading that would wait for a keyboard. The suite itself is
// run that way in suite_surroundings_test.cpp, where nothing reads it.
INSTANTIATE_TEST_SUITE_P(ParentStdin, InheritedStdin, ::testing::Values(StdinCase{"null_device", Stdio::null}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ZeroByteWrites, DoNotEndTheStream) {
    LaunchOptions launch{NV_PLATFORM_PROBE, {"zero-writes"}, {}};
    launch.stdin_mode = Stdio::null;
    launch.stderr_mode = Stdio::inherit;
    Process probe = Process::spawn(launch);
    // read_to_end stops at the first read that reports the end.
    std::error_code error;
    const std::string output = probe.stdout_pipe().read_to_end(error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(output, "onetwothree");
    EXPECT_TRUE(probe.wait().success());
}

}  // namespace
}  // namespace nv::platform::selftest
