// What a temporary directory promises its owner: only the owner may enter
// it, its name never clashes with another one that exists at the same time
// (other threads, other processes), and letting go of it removes it even
// when an entry inside resists for a moment.
#include "common/utf8_path.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"
#include "probe.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace nv::platform::selftest {
namespace {

namespace fs = std::filesystem;

TEST(TempDirPromises, OnlyTheOwnerMayEnter) {
    if (fs::path::preferred_separator == '\\')
        GTEST_SKIP() << "Windows keeps others out through the folder's access list, not mode bits";
    TempDir dir = TempDir::create("nv-platform-test-");
    const fs::perms perms = fs::status(dir.path()).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all) << "mode " << std::oct << static_cast<unsigned>(perms);
}

TEST(TempDirPromises, NamesNeverClashAcrossThreads) {
    constexpr int threads = 8;
    constexpr int per_thread = 16;
    std::vector<std::vector<TempDir>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&made, t] {
            for (int i = 0; i < per_thread; ++i) made[t].push_back(TempDir::create("nv-platform-test-"));
        });
    }
    for (auto& worker : workers) worker.join();
    std::set<fs::path> paths;
    for (const auto& dirs : made) {
        for (const auto& dir : dirs) {
            EXPECT_TRUE(fs::is_directory(dir.path())) << dir.path();
            paths.insert(dir.path());
        }
    }
    EXPECT_EQ(paths.size(), std::size_t{threads * per_thread});
}

// Each probe holds its directories until it has reported all of them, so
// every path reported stood at the same time as the others of its process,
// and the processes overlap.
TEST(TempDirPromises, NamesNeverClashAcrossProcesses) {
    constexpr int processes = 4;
    std::vector<std::thread> runners;
    std::vector<ProbeRun> runs(processes);
    for (int p = 0; p < processes; ++p) {
        runners.emplace_back([&runs, p] { runs[p] = run_probe({"tempdirs", "10"}); });
    }
    for (auto& runner : runners) runner.join();
    std::set<std::string> paths;
    for (const auto& run : runs) {
        EXPECT_EQ(run.status.code_or_minus_one(), 0);
        ASSERT_EQ(run.fields.size(), 10u);
        for (const auto& path : run.fields) {
            EXPECT_FALSE(fs::exists(path)) << "the probe removes its directories on exit: " << path;
            paths.insert(path);
        }
    }
    EXPECT_EQ(paths.size(), std::size_t{processes * 10});
}

// A temporary folder named by the environment is used as it is, however
// long and whatever its characters: a TMP past 260 characters is one that
// GetTempPathW refuses outright on Windows, and every isolated home would
// then fail to be made.
TEST(TempDirPromises, ALongNonAsciiTemporaryFolderIsUsedAsItIs) {
    TempDir scratch = TempDir::create("nv-platform-test-");
    fs::path long_tmp = scratch.path();
    for (int level = 0; level < 8; ++level)
        long_tmp /= fs::path(u8"Zwischenablage-\u00e4\u00f6\u00fc-\u00df-\u20ac-\u30c6\u30b9\u30c8-" +
                             std::u8string(1, static_cast<char8_t>(u8'0' + level)));
    fs::create_directories(long_tmp);
    ASSERT_GT(long_tmp.native().size(), 260u);
    // The environment carries UTF-8 whatever the system's narrow encoding.
    const std::string tmp = common::utf8_of(long_tmp);
    std::vector<EnvChange> env;
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) env.push_back({name, tmp});

    const auto run = run_probe({"tempdirs", "1"}, std::move(env));
    EXPECT_EQ(run.status.code_or_minus_one(), 0);
    ASSERT_EQ(run.fields.size(), 1u);
    // Compared as text, both written by path::string() of the same runtime
    // (reading such text back into a path is not that conversion's inverse
    // on Windows).
    const std::string inside = (long_tmp / "").string();
    EXPECT_EQ(run.fields[0].substr(0, inside.size()), inside);
    EXPECT_EQ(run.fields[0].find_first_of("/\\", inside.size()), std::string::npos) << run.fields[0];
    // Wine's C runtime lists the current folder instead of one past 260
    // characters, so only a real system can look inside to see it empty.
    if (!windows_is_emulated()) {
        EXPECT_TRUE(fs::is_empty(long_tmp)) << "the probe removes its directory on exit";
    }
}

// A child let go by a failed test goes on writing into the test's home
// after the home was removed, making its folders again; the clean-up at the
// end of the run stops such children and removes the home once more.
TEST(TempDirPromises, WhatIsWrittenAfterRemovalIsGoneWhenTheRunEnds) {
    const auto run = run_probe({"written-after-removal"});
    EXPECT_EQ(run.status.code_or_minus_one(), 0);
    ASSERT_EQ(run.fields.size(), 1u);
    EXPECT_FALSE(fs::exists(run.fields[0])) << "left behind: " << run.fields[0];
}

// A file that someone still has open for a moment (on Windows it cannot be
// deleted while it is open) does not keep the directory from going.
TEST(TempDirPromises, RemovalOutlastsAnEntryHeldOpenBriefly) {
    TempDir dir = TempDir::create("nv-platform-test-");
    const fs::path path = dir.path();
    fs::create_directories(path / "inner");
    auto held = std::make_unique<std::ofstream>(path / "inner" / "held.txt");
    *held << "in use";
    held->flush();
    std::thread holder([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    dir.remove();
    holder.join();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(dir.path().empty());
}

}  // namespace
}  // namespace nv::platform::selftest
