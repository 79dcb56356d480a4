// Temporary directories: new and unique inside the system's temporary
// directory, gone with their contents when let go of.
#include "platform/tempdir.hpp"

#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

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
    // A folder of another user, where the test can make one.
    static bool make_foreign_folder(const fs::path& path) {
#ifdef _WIN32
        (void)path;
        return false;
#else
        if (::geteuid() != 0) return false;
        fs::create_directory(path);
        return ::chown(path.c_str(), 65534, 65534) == 0;
#endif
    }
};

// What a neighbour may plant in a shared temp folder, and what a sweep
// must do with each: only folders (and our marks: files) of our own form,
// made by an ended run, owned by us, go.
enum class Plant { folder, file, link_to_folder, link_to_file, foreign_folder };

struct Planted {
    std::string name;
    Plant kind;
    bool removed;
};

TEST_F(SweepFolder, RemovesOnlyOurOwnEntriesOfRunsThatHaveEnded) {
    const std::string hex = "-0123456789abcdef";
    const std::string ended = ended_run + "-3" + hex;
    const std::vector<Planted> table = {
        {"native_vesk-" + ended, Plant::folder, true},                               // a home a killed run left
        {"nv-platform-test-" + ended_run + "-4" + hex, Plant::folder, true},         // our own tests' folders
        {"native_vesk-" + ended_run + "-5" + hex + ".kept", Plant::file, true},      // a mark whose home has gone
        {"native_vesk-" + ended_run + "-6" + hex, Plant::folder, false},             // kept on request...
        {"native_vesk-" + ended_run + "-6" + hex + ".kept", Plant::file, false},     // ...by its mark
        {"native_vesk-" + this_run + "-0" + hex, Plant::folder, false},              // a run still going
        {"native_vesk-" + pid + "-0-1" + hex, Plant::folder, false},                 // start unknown: never judged
        {"native_vesk-" + ended_run + "-2-0123456789ABCDEF", Plant::folder, false},  // not our random part
        {"native_vesk-" + ended_run + "-2-0123456789abcde", Plant::folder, false},   // too short
        // Not our random part by one character, just outside a digit's or
        // a letter's range, in either half of it.
        {"native_vesk-" + ended_run + "-12-`123456789abcdef", Plant::folder, false},
        {"native_vesk-" + ended_run + "-12-0123456g89abcdef", Plant::folder, false},
        {"native_vesk-" + ended_run + "-12-01234567@9abcdef", Plant::folder, false},
        {"native_vesk-" + ended_run + "-12-0123456789abc.ef", Plant::folder, false},
        {"native_vesk-" + ended_run + "-12-0123456789abcdeg.kept", Plant::file, false},
#ifndef _WIN32
        {"native_vesk-" + ended_run + "-12-0123456789:bcdef", Plant::folder, false},
        {"native_vesk-" + ended_run + "-12-0123456789abcd\xc3\xa9", Plant::folder, false},  // not ASCII
#endif
        {"native_vesk-" + ended_run + hex, Plant::folder, false},                    // no counter
        {"native_vesk-x" + ended_run + "x-1" + hex, Plant::folder, false},           // not numbers
        {"otherapp1-2-3-0123456789abcdef", Plant::folder, false},                    // another program's prefix
        {"otherapp" + ended, Plant::folder, false},
        {"native_vesk" + ended, Plant::folder, false},  // our prefix, but not as we write it
        {ended, Plant::folder, false},                  // no prefix at all
        {"nv_scratch-" + ended, Plant::folder, false},
        {"native_vesk-99999999-5-0" + hex, Plant::file, false},  // a file with a home's name
        {"nv-" + ended_run + "-7" + hex, Plant::file, false},
        {"native_vesk-" + ended_run + "-8" + hex, Plant::link_to_folder, false},          // a link with a home's name
        {"native_vesk-" + ended_run + "-9" + hex + ".kept", Plant::link_to_file, false},  // a mark that is a link
        {"native_vesk-" + ended_run + "-10" + hex + ".kept", Plant::folder, false},       // a mark that is a folder
        {"native_vesk-" + ended_run + "-11" + hex, Plant::foreign_folder, false},         // another user's
        {"notes.txt", Plant::file, false},
        {"native_vesk-", Plant::folder, false},
        {"0123456789abcdef", Plant::folder, false},
    };
    const fs::path outside = folder.path() / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "precious") << "keep me";
    std::vector<std::string> remaining = {"outside"};
    std::vector<fs::path> expected;
    for (const Planted& plant : table) {
        const fs::path path = folder.path() / plant.name;
        std::error_code error;
        switch (plant.kind) {
        case Plant::folder: make_dir(plant.name); break;
        case Plant::file: make_file(plant.name); break;
        case Plant::link_to_folder: fs::create_directory_symlink(outside, path, error); break;
        case Plant::link_to_file: fs::create_symlink(outside / "precious", path, error); break;
        case Plant::foreign_folder:
            // Only where the test can make another owner (root, on POSIX).
            if (!make_foreign_folder(path)) continue;
            break;
        }
        if (error) continue;  // no links for us here (Windows without the privilege)
        (plant.removed ? expected.push_back(path) : remaining.push_back(plant.name));
    }

    std::vector<fs::path> removed = remove_stale_temp_dirs(folder.path());
    std::ranges::sort(removed);
    std::ranges::sort(expected);
    EXPECT_EQ(removed, expected);
    std::ranges::sort(remaining);
    EXPECT_EQ(names_in(folder.path()), remaining);
    EXPECT_EQ(std::ifstream(outside / "precious").good(), true) << "a link's target went";
}

// Enough entries of our form that what the sweep writes down of them fills
// several blocks, in names of several lengths and beginnings, as many runs'
// homes would: each one that is to go goes, by its exact name, and nothing
// else, whichever entries the listing happens to put side by side.
TEST_F(SweepFolder, AmongThousandsOfPairsRemovesExactlyTheUnpaired) {
    const std::string other_run = pid + "-" + std::to_string(start - 2);
    const std::vector<std::string> stems = {"native_vesk-" + ended_run, "native_vesk-" + other_run,
                                            "nv-platform-test-" + ended_run, "native_vesk-" + this_run};
    std::vector<fs::path> expected;
    std::size_t entries = 0;
    for (int i = 0; i < 1600; ++i) {
        const std::string& stem = stems[static_cast<std::size_t>(i) % stems.size()];
        const bool live = &stem == &stems.back();
        const std::string home =
            stem + "-" + std::to_string(i * 37) + "-" + std::string(i % 3 == 0 ? "fedcba" : "012345") + "6789abcdef";
        const fs::path home_path = folder.path() / home;
        fs::path mark_path = home_path;
        mark_path += ".kept";
        const bool has_home = i % 11 != 0 || i % 7 == 0;  // else a mark whose home has gone
        const bool has_mark = i % 7 != 0;                 // else a home nobody kept
        if (has_home) fs::create_directory(home_path);
        if (has_mark) std::ofstream{mark_path};
        entries += has_home + has_mark;
        if (live) continue;
        if (!has_mark) expected.push_back(home_path);
        if (!has_home) expected.push_back(mark_path);
    }
    ASSERT_GT(expected.size(), 200u);

    std::vector<fs::path> removed = remove_stale_temp_dirs(folder.path());
    std::ranges::sort(removed);
    std::ranges::sort(expected);
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(names_in(folder.path()).size(), entries - expected.size());
}

TEST_F(SweepFolder, AKeptDirectoryStaysAndItsMarkGoesWithIt) {
    TempDir dir = TempDir::create("nv-platform-keep-");
    std::error_code mark_error;
    const fs::path path = dir.keep(mark_error);
    EXPECT_FALSE(mark_error) << mark_error.message();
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

// The home's name is public the moment it exists: a neighbour may plant
// "<home>.kept" as a link to a file of someone else's before the home is kept.
TEST_F(SweepFolder, KeepingNeverWritesThroughAPlantedMark) {
    TempDir dir = TempDir::create("nv-platform-keep-");
    const fs::path victim = folder.path() / "victim";
    std::ofstream(victim) << "seventeen bytes!!";
    fs::path mark = dir.path();
    mark += ".kept";
    std::error_code link_error;
    fs::create_symlink(victim, mark, link_error);
    if (link_error) GTEST_SKIP() << "no symbolic links here: " << link_error.message();
    std::error_code mark_error;
    const fs::path path = dir.keep(mark_error);
    EXPECT_TRUE(mark_error) << "the mark was made through the link";
    EXPECT_EQ(fs::file_size(victim), 17u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(mark)));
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
