// Replacing and removing files and trees (platform/file_ops.hpp), and a
// folder watch that never keeps its folder from being removed.
#include "platform/dir_watch.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_ops.hpp"
#include "platform/shared_read.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"
#include "file_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

using selftest::content;
using selftest::write;

void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

class FileOps : public ::testing::Test {
protected:
    TempDir dir = TempDir::create("nv-file-ops-");
    fs::path at(const char* name) const { return dir.path() / name; }
};

TEST_F(FileOps, ReplaceFilePutsTheNewFileInPlaceOfTheOld) {
    write(at("new"), "new content");
    write(at("target"), "old content");
    replace_file(at("new"), at("target"));
    EXPECT_EQ(content(at("target")), "new content");
    EXPECT_FALSE(fs::exists(at("new")));
}

TEST_F(FileOps, ReplaceFileCreatesATargetThatIsNotThere) {
    write(at("new"), "x");
    replace_file(at("new"), at("target"));
    EXPECT_EQ(content(at("target")), "x");
}

TEST_F(FileOps, ReplaceFileReportsAMissingSourceAsNotFoundNamingBothPaths) {
    write(at("target"), "old");
    try {
        replace_file(at("missing"), at("target"));
        FAIL() << "replaced from a file that does not exist";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
        EXPECT_EQ(error.path1(), at("missing"));
        EXPECT_EQ(error.path2(), at("target"));
    }
    EXPECT_EQ(content(at("target")), "old");
}

TEST_F(FileOps, RemoveFileTakesAReadOnlyFileAndCountsAMissingOneAsRemoved) {
    write(at("read-only"), "x");
    make_read_only(at("read-only"));
    EXPECT_FALSE(remove_file(at("read-only")));
    EXPECT_FALSE(fs::exists(at("read-only")));
    EXPECT_FALSE(remove_file(at("never-there")));
}

TEST_F(FileOps, RenameOnceRefusesATakenName) {
    fs::create_directory(at("from"));
    fs::create_directory(at("to"));
    write(at("to") / "kept", "x");
    EXPECT_TRUE(rename_once(at("from"), at("to")));
    EXPECT_TRUE(fs::exists(at("from")));
    EXPECT_EQ(content(at("to") / "kept"), "x");
    EXPECT_FALSE(rename_once(at("from"), at("new")));
    EXPECT_TRUE(fs::is_directory(at("new")));
}

TEST_F(FileOps, RemoveTreeTakesReadOnlyEntriesAtEveryDepth) {
    fs::create_directories(at("tree") / "a" / "b");
    write(at("tree") / "a" / "b" / "deep", "x");
    write(at("tree") / "top", "x");
    make_read_only(at("tree") / "a" / "b" / "deep");
    make_read_only(at("tree") / "top");
    EXPECT_FALSE(remove_tree(at("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_FALSE(remove_tree(at("tree"))) << "a tree that is not there counts as removed";
}

// An interrupted run's clean-up removes a home while the test that owns it
// may be removing it too; the clean-up ends the process right after, so its
// removal may only return once the tree is gone, however the two interleave.
TEST_F(FileOps, RemoveTreeReturnsOnlyOnceTheTreeIsGoneWhileAnotherRemoverTakesEntriesFirst) {
    for (int round = 0; round < 20; ++round) {
        const fs::path tree = at("tree");
        for (int folder = 0; folder < 20; ++folder) {
            fs::create_directories(tree / std::to_string(folder));
            for (int file = 0; file < 20; ++file) write(tree / std::to_string(folder) / std::to_string(file), "x");
        }
        std::atomic<bool> go{false};
        std::error_code errors[2];
        bool still_there[2] = {};
        auto remover = [&](int which) {
            while (!go.load()) std::this_thread::yield();
            // What is checked is the interleaving, not the patience: under
            // wine on a busy machine two removers of these 400 entries can
            // take longer than file_hold_patience, so the deadline is far.
            errors[which] = remove_tree(tree, std::chrono::steady_clock::now() + std::chrono::minutes(2));
            still_there[which] = fs::exists(fs::symlink_status(tree));
        };
        std::thread first(remover, 0);
        std::thread second(remover, 1);
        go.store(true);
        first.join();
        second.join();
        for (int which : {0, 1}) {
            ASSERT_FALSE(errors[which]) << "round " << round << ": " << errors[which].message();
            ASSERT_FALSE(still_there[which]) << "round " << round << ": a removal returned while the tree was there";
        }
    }
}

TEST_F(FileOps, RemoveTreeRemovesALinkInsideButNeverWhatItPointsTo) {
    fs::create_directories(at("outside"));
    write(at("outside") / "precious", "keep me");
    fs::create_directories(at("tree"));
    std::error_code link_error;
    fs::create_directory_symlink(at("outside"), at("tree") / "link", link_error);
    if (link_error) GTEST_SKIP() << "cannot make a folder link here: " << link_error.message();
    EXPECT_FALSE(remove_tree(at("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ(content(at("outside") / "precious"), "keep me");
}

// A folder below `top` whose path is well past the old 260-character limit,
// with names that are not ASCII.
fs::path deep_folder(const fs::path& top) {
    fs::path deep = top;
    for (int level = 0; level < 8; ++level)
        deep /= fs::path(u8"\u00e4\u00f6\u00fc-\u20ac-\u30c6\u30b9\u30c8-level-of-a-long-path-" +
                         std::u8string(1, static_cast<char8_t>(u8'0' + level)));
    fs::create_directories(deep);
    return deep;
}

TEST_F(FileOps, RemoveTreeWorksPastTheOldPathLengthLimitWithNonAsciiNames) {
    const fs::path deep = deep_folder(at("tree"));
    write(deep / "file", "x");
    make_read_only(deep / "file");
    ASSERT_GT(deep.native().size(), 260u);
    EXPECT_FALSE(remove_tree(at("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));
}

// Every operation our vesk writes its messages and records with works in a
// folder past the old limit, where the system takes such paths only in
// their \\?\ form unless long paths are enabled for the whole machine.
struct DeepOperation {
    const char* name;
    void (*run)(const fs::path& deep);
};

TEST_F(FileOps, EveryWriteOfOurVeskWorksPastTheOldPathLengthLimit) {
    const DeepOperation operations[] = {
        {"write_new_file_durably",
         [](const fs::path& deep) {
             write_new_file_durably(deep / "new", "bytes");
             EXPECT_EQ(read_file_shared(deep / "new"), "bytes");
         }},
        {"sync_folder", [](const fs::path& deep) { sync_folder(deep); }},
        {"FileLock::acquire", [](const fs::path& deep) { FileLock held = FileLock::acquire(deep / "lock"); }},
        {"FileLock::try_acquire",
         [](const fs::path& deep) { EXPECT_TRUE(FileLock::try_acquire(deep / "try-lock").has_value()); }},
        {"replace_file",
         [](const fs::path& deep) {
             write_new_file_durably(deep / "source", "new");
             write_new_file_durably(deep / "target", "old");
             replace_file(deep / "source", deep / "target");
             EXPECT_EQ(read_file_shared(deep / "target"), "new");
         }},
        {"remove_file",
         [](const fs::path& deep) {
             write_new_file_durably(deep / "doomed", "x");
             EXPECT_FALSE(remove_file(deep / "doomed"));
             EXPECT_THROW(read_file_shared(deep / "doomed"), std::system_error);
         }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        const fs::path deep = deep_folder(at("tree"));
        ASSERT_GT(deep.native().size(), 260u);
        EXPECT_NO_THROW(operation.run(deep));
        EXPECT_FALSE(remove_tree(at("tree")));
    }
}

TEST_F(FileOps, TempDirRemovalTakesReadOnlyFilesAndLeavesLinkTargets) {
    fs::create_directories(at("outside"));
    write(at("outside") / "precious", "keep me");
    fs::path inner_path;
    {
        TempDir inner = TempDir::create("nv-file-ops-inner-");
        inner_path = inner.path();
        write(inner.path() / "read-only", "x");
        make_read_only(inner.path() / "read-only");
        std::error_code link_error;
        fs::create_directory_symlink(at("outside"), inner.path() / "link", link_error);
    }
    EXPECT_FALSE(fs::exists(inner_path));
    EXPECT_EQ(content(at("outside") / "precious"), "keep me");
}

// A watch that keeps a handle on its folder (as one does on Windows) would
// keep the folder's name, and so its parent, alive after it is removed.
TEST_F(FileOps, AFolderWatchNeverKeepsItsFolderFromBeingRemoved) {
    // Wine keeps a deleted folder until its last handle closes and never
    // says that its deletion is pending, so a watch there cannot tell.
    if (windows_is_emulated()) GTEST_SKIP() << "only the real system tells a watch that its folder is going";
    fs::create_directories(at("home") / "perch" / "inbox");
    DirWatch watch = DirWatch::start(at("home") / "perch");
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        while (!done) watch.wait(std::chrono::milliseconds(20));
    });
    const std::error_code error = remove_tree(at("home"));
    done = true;
    waiter.join();
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(at("home")));
}

// A poll that is about to end stops its watch and still has work to do; the
// folder must be free from that moment, with no wait to notice it going.
TEST_F(FileOps, AStoppedFolderWatchLetsItsFolderBeRemovedAtOnce) {
    fs::create_directories(at("home") / "perch" / "inbox");
    DirWatch watch = DirWatch::start(at("home") / "perch");
    watch.stop();
    watch.stop();
    const std::error_code error = remove_tree(at("home"));
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(at("home")));
}

}  // namespace
}  // namespace nv::platform
