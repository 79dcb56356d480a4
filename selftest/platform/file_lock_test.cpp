// File locks: one holder at a time, whether the contenders are two
// processes or two locks in one, and the lock is free again once its holder
// lets go of it.
#include "platform/file_lock.hpp"
#include "platform/error.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "platform_probe_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    TempDir dir = TempDir::create("nv-platform-lock-");
    fs::path lock_file = dir.path() / "lock";

    // A probe that has taken the lock and holds it until its standard input
    // is closed.
    Process holder() {
        StartOptions launch{NV_PLATFORM_PROBE, {"lock", lock_file.string()}, {}};
        launch.stderr_mode = Stdio::inherit;
        Process probe = Process::start(launch);
        std::string said;
        char buffer[64];
        std::error_code error;
        while (said.find("locked") == std::string::npos) {
            const std::size_t n = probe.stdout_pipe().read(buffer, sizeof buffer, error);
            if (error || n == 0) break;
            said.append(buffer, n);
        }
        EXPECT_EQ(said, "locked") << describe(error);
        return probe;
    }
};

TEST_F(FileLockTest, CreatesTheLockFileWhenThereIsNone) {
    ASSERT_FALSE(fs::exists(lock_file));
    const FileLock lock = FileLock::acquire(lock_file);
    EXPECT_TRUE(fs::is_regular_file(lock_file));
}

TEST_F(FileLockTest, SecondLockInOneProcessWaitsForTheFirst) {
    std::optional<FileLock> first = FileLock::try_acquire(lock_file);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FileLock::try_acquire(lock_file).has_value()) << "two holders at once";
    first.reset();
    EXPECT_TRUE(FileLock::try_acquire(lock_file).has_value()) << "still locked after the holder let go";
}

TEST_F(FileLockTest, MovedLockStaysHeldUntilItsNewOwnerLetsGo) {
    std::optional<FileLock> moved;
    {
        FileLock lock = FileLock::acquire(lock_file);
        moved.emplace(std::move(lock));
    }
    EXPECT_FALSE(FileLock::try_acquire(lock_file).has_value()) << "the moved-from lock let go of it";
    moved.reset();
    EXPECT_TRUE(FileLock::try_acquire(lock_file).has_value());
}

TEST_F(FileLockTest, AnotherProcessHoldingItKeepsUsOutUntilItLetsGo) {
    Process probe = holder();
    EXPECT_FALSE(FileLock::try_acquire(lock_file).has_value()) << "locked by another process, yet we got it";
    probe.stdin_pipe().close();
    // Waits until the probe has let go; a lock that stayed held would hang
    // here until the test's time limit.
    const FileLock ours = FileLock::acquire(lock_file);
    EXPECT_EQ(probe.wait().code, 0);
}

}  // namespace
}  // namespace nv::platform
