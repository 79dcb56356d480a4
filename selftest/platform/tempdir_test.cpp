// Temporary directories: new and unique inside the system's temporary
// directory, gone with their contents when let go of.
#include "platform/tempdir.hpp"

#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, IsANewDirectoryInsideTheSystemTemporaryDirectory) {
    TempDir dir = TempDir::create("nv-platform-test-");
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Compared as text: the system's answer may end with a separator.
    EXPECT_EQ(dir.path().parent_path(), (system_temp_directory() / "x").parent_path());
    EXPECT_EQ(dir.path().filename().string().rfind("nv-platform-test-", 0), 0u) << dir.path();
}

TEST(TempDir, NamesAreUniqueWithinOneProcess) {
    std::vector<TempDir> dirs;
    for (int i = 0; i < 20; ++i) dirs.push_back(TempDir::create("nv-platform-test-"));
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (std::size_t j = i + 1; j < dirs.size(); ++j) EXPECT_NE(dirs[i].path(), dirs[j].path());
}

TEST(TempDir, IsRemovedWithItsContentsWhenLetGo) {
    fs::path path;
    {
        TempDir dir = TempDir::create("nv-platform-test-");
        path = dir.path();
        fs::create_directories(path / "a" / "b");
        std::ofstream(path / "a" / "b" / "file.txt") << "contents";
        std::ofstream(path / "top.txt") << "contents";
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, MovingHandsOverTheDirectory) {
    TempDir first = TempDir::create("nv-platform-test-");
    const fs::path path = first.path();
    TempDir second = std::move(first);
    EXPECT_TRUE(first.path().empty());
    EXPECT_EQ(second.path(), path);
    first.remove();  // owns nothing: removes nothing
    EXPECT_TRUE(fs::is_directory(path));
    second.remove();
    EXPECT_FALSE(fs::exists(path));
}

// --- what killed runs left ---------------------------------------------------

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// A temporary directory names the run that made it: "<prefix><pid>-<start>-
// <counter>-<16 hex digits>". A run that has ended is one whose process id
// now has another start time (or no process at all); here, our own id with
// an earlier start, as when the system has given a dead run's id to us.
struct SweepFolder : ::testing::Test {
    TempDir folder = TempDir::create("nv-platform-sweep-");
    const std::string pid = std::to_string(current_process_id());
    const unsigned long long start = process_start_time(current_process_id()).value();
    const std::string ended_run = pid + "-" + std::to_string(start - 1);
    const std::string this_run = pid + "-" + std::to_string(start);

    fs::path make_dir(const std::string& name) const {
        fs::create_directories(folder.path() / name / ".claude");
        std::ofstream(folder.path() / name / ".claude" / "settings.json") << "{}";
        return folder.path() / name;
    }
    void make_file(const std::string& name) const { std::ofstream(folder.path() / name) << "x"; }
};

TEST_F(SweepFolder, RemovesOnlyTheDirectoriesOfRunsThatHaveEnded) {
    const std::string left = "native_vesk-" + ended_run + "-3-0123456789abcdef";
    const std::string left_file = "nv_scratch-" + ended_run + "-0-fedcba9876543210";
    const std::string kept = "native_vesk-" + ended_run + "-4-0123456789abcdef";
    const std::string stale_mark = "native_vesk-" + ended_run + "-5-0123456789abcdef.kept";
    const std::vector<std::string> stays = {
        "native_vesk-" + this_run + "-0-0123456789abcdef",  // a run still going
        kept, kept + ".kept",                                 // kept on request
        "native_vesk-" + pid + "-0-1-0123456789abcdef",       // start unknown: never judged
        "native_vesk-" + ended_run + "-2-0123456789ABCDEF",   // not our random part
        "native_vesk-" + ended_run + "-2-0123456789abcde",    // too short
        "native_vesk-" + ended_run + "-0123456789abcdef",     // no counter
        "native_vesk-x" + ended_run + "x-1-0123456789abcdef", // not numbers
        "notes.txt", "native_vesk-", "0123456789abcdef",
    };
    make_dir(left);
    make_file(left_file);
    make_file(stale_mark);
    for (const auto& name : stays) name.ends_with(".kept") || name.ends_with(".txt") ? make_file(name) : (void)make_dir(name);

    std::vector<fs::path> removed = remove_stale_temp_dirs(folder.path());
    std::ranges::sort(removed);
    std::vector<fs::path> expected = {folder.path() / left, folder.path() / left_file, folder.path() / stale_mark};
    std::ranges::sort(expected);
    EXPECT_EQ(removed, expected);
    std::vector<std::string> remaining = stays;
    std::ranges::sort(remaining);
    EXPECT_EQ(names_in(folder.path()), remaining);
}

TEST_F(SweepFolder, AKeptDirectoryStaysAndItsMarkGoesWithIt) {
    TempDir dir = TempDir::create("nv-platform-keep-");
    const fs::path path = dir.keep();
    EXPECT_TRUE(dir.path().empty());
    EXPECT_TRUE(fs::is_directory(path));
    fs::path mark = path;
    mark += ".kept";
    EXPECT_TRUE(fs::exists(mark)) << mark;
    dir.remove();  // gave it up: removes nothing
    EXPECT_TRUE(fs::is_directory(path));
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove(mark, ignored);
}

TEST(PrivateDirectory, CreatingOneThatExistsFailsWithFileExists) {
    TempDir dir = TempDir::create("nv-platform-test-");
    std::error_code error;
    EXPECT_TRUE(create_private_directory(dir.path() / "inner", error)) << error.message();
    EXPECT_FALSE(create_private_directory(dir.path() / "inner", error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
}

}  // namespace
}  // namespace nv::platform
