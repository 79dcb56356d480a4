// A running process that the system will not let us look at (another
// user's, a protected one): every question about it gets the same answer,
// running, so that no caller takes it for ended and takes over what it holds.
#include "platform/process_info.hpp"
#include "platform/windows.hpp"

#include "probe.hpp"

#include <gtest/gtest.h>

// After <windows.h>, which they depend on.
#include <aclapi.h>

namespace nv::platform::selftest {
namespace {

// Gives the process `pid` an empty access list: from then on nobody
// without the debug privilege may open it to look at it. Its owner may
// still change the list, which is how it is done.
DWORD refuse_everyone_a_look(long long pid) {
    win::UniqueHandle process(::OpenProcess(WRITE_DAC, FALSE, static_cast<DWORD>(pid)));
    if (!process.valid()) return ::GetLastError();
    ACL empty{};
    if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return ::GetLastError();
    return ::SetSecurityInfo(process.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                             nullptr);
}

TEST(ProcessThatMayNotBeLookedAt, IsRunningToEveryQuestion) {
    LaunchOptions launch{NV_PLATFORM_PROBE, {"hold"}, {}};
    launch.stderr_mode = Stdio::inherit;
    Process child = Process::spawn(launch);
    const auto start = process_start_time(child.id());
    ASSERT_TRUE(start.has_value());
    ASSERT_EQ(refuse_everyone_a_look(child.id()), static_cast<DWORD>(ERROR_SUCCESS));
    {
        win::UniqueHandle look(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                             static_cast<DWORD>(child.id())));
        if (look.valid() || ::GetLastError() != ERROR_ACCESS_DENIED) {
            child.stdin_pipe().close();
            child.wait();
            GTEST_SKIP() << "this system lets us look at the process all the same";
        }
    }
    EXPECT_TRUE(process_is_alive(child.id()));
    EXPECT_TRUE(process_still_runs(child.id(), *start));
    // Its start cannot be read, so nothing shows it is another process.
    EXPECT_TRUE(process_still_runs(child.id(), *start + 1));
    EXPECT_EQ(process_start_time(child.id()), std::nullopt);
    child.stdin_pipe().close();
    EXPECT_TRUE(child.wait().success());
}

}  // namespace
}  // namespace nv::platform::selftest
