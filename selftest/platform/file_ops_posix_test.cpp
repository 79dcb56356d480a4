// The tree removal against what only POSIX lets a test set up: folders that
// have lost their owner's permissions, a tree deeper than the descriptor
// limit, and a neighbour who swaps a link in while the removal runs.
#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/run_cleanup.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

class FileOpsPosix : public ::testing::Test {
protected:
    TempDir dir = TempDir::create("nv-file-ops-posix-");
    fs::path at(const char* name) const { return dir.path() / name; }
};

// Runs `body` in a child process, as the user nobody when we are root (the
// permission bits mean nothing to root), and returns its exit status: the
// child's limits and identity are its own, not the test program's.
template <class Body>
int in_child(const fs::path& scratch, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::chown(scratch.c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(FileOpsPosix, AFolderOfOursWithoutWriteOrSearchPermissionIsRemovedWithTheTree) {
    const fs::path home = at("home");
    const int status = in_child(dir.path(), [&] {
        for (const char* folder : {"home", "home/read-only", "home/read-only/inner", "home/locked", "home/bare"})
            if (::mkdir((dir.path() / folder).c_str(), 0700) != 0) return 91;
        std::ofstream(home / "read-only" / "inner" / "file") << "x";
        std::ofstream(home / "locked" / "file") << "x";
        // What a vesk may do to the folders it made: chmod 555, 000, 300.
        if (::chmod((home / "read-only" / "inner").c_str(), 0555) != 0 ||
            ::chmod((home / "read-only").c_str(), 0555) != 0 || ::chmod((home / "locked").c_str(), 0000) != 0 ||
            ::chmod((home / "bare").c_str(), 0300) != 0)
            return 92;
        const std::error_code error = remove_tree(home);
        if (error) return 93;
        struct stat info {};
        return ::lstat(home.c_str(), &info) == 0 ? 94 : 0;
    });
    EXPECT_EQ(status, 0) << "9x: 0 set-up, 3 removal failed, 4 the home stayed";
    EXPECT_FALSE(fs::exists(home));
}

TEST_F(FileOpsPosix, ATreeDeeperThanTheDescriptorLimitIsRemoved) {
    const fs::path home = at("deep");
    constexpr int levels = 300;
    const int status = in_child(dir.path(), [&] {
        if (::mkdir(home.c_str(), 0700) != 0) return 90;
        const rlimit few{32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 91;
        // Made level by level through descriptors: the path is far too long for one call.
        int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && fd >= 0; ++level) {
            if (::mkdirat(fd, "level-with-a-long-name", 0700) != 0) return 92;
            const int next = ::openat(fd, "level-with-a-long-name", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        if (fd < 0) return 93;
        ::close(::openat(fd, "leaf", O_CREAT | O_WRONLY, 0600));
        ::close(fd);
        return remove_tree(home) ? 94 : 0;
    });
    EXPECT_EQ(status, 0) << "94: the removal failed";
    EXPECT_FALSE(fs::exists(home));
}

// A home that cannot be removed (here: a folder in it that root made, which
// its owner may not empty) comes back from the clean-up at the run's end,
// with the reason, for the runner to name; one that can goes.
TEST_F(FileOpsPosix, TheCleanUpAtTheEndReturnsTheHomesItCouldNotRemove) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder its owner cannot empty";
    const fs::path stuck = at("stuck");
    const fs::path fine = at("fine");
    const pid_t child = ::fork();
    if (child == 0) {
        // Made by root for nobody, with a folder of root's inside.
        if (::mkdir(stuck.c_str(), 0700) != 0 || ::mkdir((stuck / "roots").c_str(), 0755) != 0) ::_exit(90);
        std::ofstream(stuck / "roots" / "file") << "x";
        if (::chown(stuck.c_str(), nobody, nobody) != 0 || ::chown(dir.path().c_str(), nobody, nobody) != 0 ||
            ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(91);
        CleanupTicket stuck_ticket = register_directory(stuck, [] { return true; });
        std::error_code error;
        CleanupTicket fine_ticket = register_directory(fine, [&] { return create_private_directory(fine, error); });
        if (!stuck_ticket.registered() || !fine_ticket.registered()) ::_exit(92);
        // On the list, owned by no one, as a home is once its test removed it.
        stuck_ticket.hand_over_directory();
        fine_ticket.hand_over_directory();
        const std::vector<LeftBehind> left = clean_up_run();
        // The test's own folder, which holds the stuck home, stays too.
        std::vector<fs::path> named;
        for (const LeftBehind& entry : left) {
            if (entry.error != std::errc::permission_denied) ::_exit(94);
            named.push_back(entry.directory);
        }
        if (named != std::vector<fs::path>{dir.path(), stuck}) ::_exit(94);
        ::_exit(fs::exists(fine) ? 95 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (9x: 0-3 set-up, 4 not the one stuck home with its reason, 5 the fine one stayed)";
}

#ifdef __linux__
// A neighbour watching a stale home of ours: at the first deletion inside
// `sub` it renames `sub` away and puts a link to an outside folder in its
// place. A removal that goes by paths would go on through the link.
TEST_F(FileOpsPosix, ALinkSwappedInAtTheFirstDeletionIsRemovedNotFollowed) {
    const std::string ended_run = std::to_string(current_process_id()) + "-" +
                                  std::to_string(process_start_time(current_process_id()).value() - 1);
    const fs::path outside = at("outside");
    constexpr int files = 200;
    fs::create_directory(outside);
    for (int i = 0; i < files; ++i) std::ofstream(outside / ("file-" + std::to_string(i))) << "precious";
    // The neighbour may wake only after the removal is done (a loaded
    // machine): then the scene is set up again, until it swapped in time.
    int swaps = 0;
    for (int attempt = 0; attempt < 20 && swaps == 0; ++attempt) {
        const fs::path temp = at("temp") / std::to_string(attempt);
        const fs::path home = temp / ("native_vesk-" + ended_run + "-0-0123456789abcdef");
        fs::create_directories(home / "sub");
        for (int i = 0; i < files; ++i) std::ofstream(home / "sub" / ("file-" + std::to_string(i))) << "x";
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (home / "sub").c_str(), IN_DELETE), 0);
        std::atomic<bool> swapped{false};
        std::thread neighbour([&] {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1) return;
            if (::rename((home / "sub").c_str(), (temp / "away").c_str()) != 0) return;
            swapped = ::symlink(outside.c_str(), (home / "sub").c_str()) == 0;
        });
        remove_stale_temp_dirs(temp);
        neighbour.join();
        ::close(watch);
        int left = 0;
        for (const auto& entry : fs::directory_iterator(outside)) left += entry.is_regular_file() ? 1 : 0;
        ASSERT_EQ(left, files) << "the removal deleted through the link";
        if (!swapped) continue;
        ++swaps;
        EXPECT_FALSE(fs::exists(fs::symlink_status(home))) << "the home stayed";
    }
    EXPECT_EQ(swaps, 1) << "the neighbour never got to swap in time";
}
#endif

}  // namespace
}  // namespace nv::platform
