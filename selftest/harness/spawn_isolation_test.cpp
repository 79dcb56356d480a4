// What a child inherits: the environment with our changes, and no pipe that
// belongs to another test's child.
#include "harness/command.hpp"
#include "child_helper_command.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace nv::harness {
namespace {

constexpr auto helper = child_helper_command;

TEST(ChildEnvironment, InheritsUnchangedVariablesAndAppliesChangesInOrder) {
    Command command = helper({"env", "PATH", "NV_SET_TWICE", "NV_REMOVED", "NV_SET_THEN_REMOVED"});
    command.env_set("NV_SET_TWICE", "first").env_set("NV_SET_TWICE", "second");
    command.env_set("NV_SET_THEN_REMOVED", "x").env_remove("NV_SET_THEN_REMOVED");
    command.env_remove("NV_REMOVED");
    Outcome out = run_to_completion(command);
    const auto path = platform::get_env("PATH");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(out.stdout_text(), "PATH=" + *path +
                                     "\nNV_SET_TWICE=second\nNV_REMOVED unset\nNV_SET_THEN_REMOVED unset\n");
}

TEST(ChildEnvironment, ARemovedVariableIsAbsentEvenWhenTheParentHasIt) {
    // PATH is set in every test environment; removing it must hide it.
    Command command = helper({"env", "PATH"});
    command.env_remove("PATH");
    EXPECT_EQ(run_to_completion(command).stdout_text(), "PATH unset\n");
}

// A pipe made for one child must never be held open by another child that
// is started while it exists: otherwise closing our end would not give the
// reader end of stream until that other child exits.
TEST(NoLeak, ALongLivedChildDoesNotHoldAnotherPipeOpen) {
    platform::PipePair pipe = platform::make_pipe();
    platform::StartOptions launch{NV_CHILD_HELPER, {"sleep", "30000"}, {}};
    platform::Process long_lived = platform::Process::start(launch);
    pipe.write.close();
    char byte;
    std::error_code error;
    EXPECT_EQ(pipe.read.read(&byte, 1, error), 0u);  // end of stream at once
    EXPECT_FALSE(error);
    EXPECT_FALSE(long_lived.try_wait().has_value()) << "end of stream came only when the long-lived child ended";
    long_lived.kill();
    long_lived.wait();
}

TEST(NoLeak, ShortRunFinishesWhileAnotherThreadsChildKeepsRunning) {
    std::optional<platform::Process> long_lived;
    std::thread starter([&] {
        platform::StartOptions launch{NV_CHILD_HELPER, {"sleep", "30000"}, {}};
        long_lived.emplace(platform::Process::start(launch));
    });
    // Start short children while the other thread spawns its long-lived one.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(run_to_completion(helper({"newline"})).stdout_bytes, "\n");
    starter.join();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run_to_completion(helper({"newline"})).stdout_bytes, "\n");
    ASSERT_TRUE(long_lived.has_value());
    EXPECT_FALSE(long_lived->try_wait().has_value()) << "the short runs waited for the long-lived child";
    long_lived->kill();
    long_lived->wait();
}

TEST(Process, KilledChildReportsHowItEnded) {
    platform::StartOptions launch{NV_CHILD_HELPER, {"sleep", "30000"}, {}};
    platform::Process child = platform::Process::start(launch);
    EXPECT_FALSE(child.try_wait().has_value());
    child.kill();
    platform::ExitStatus status = child.wait();
    EXPECT_FALSE(status.success());
    EXPECT_EQ(status.code_or_minus_one(), NV_KILLED_EXIT_CODE);
    child.kill();  // already ended: still fine
}

}  // namespace
}  // namespace nv::harness
