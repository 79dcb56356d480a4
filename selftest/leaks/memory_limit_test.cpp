// The suite under a limit on its address space (`prlimit --as`, what
// `ulimit -v` sets), from a limit too tight for the program to be loaded to
// an ample one. Where allocations start to fail differs from machine to
// machine and from run to run (the allocator, the libraries, which thread
// asks first), so the table is dense and spans the whole range, and what it
// holds every run to is the same whatever the limit: the run ends within a
// bound, leaves nothing in its temp folder and no vesk of its own running,
// and ends with a status (0 or 101, or another with a message on standard
// error: the loader's, when the program cannot even be mapped), never by a
// signal (std::terminate, the C library's fatal errors). The ample end of
// the table must pass, so the table is known to reach from failing to start
// to a clean run on this machine.
#include "harness/command.hpp"
#include "memory_limit_paths.hpp"
#include "platform/tempdir.hpp"
#include "process_scan.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Far beyond what a run takes (about 2 s, and less the tighter the limit),
// under any load; a run still going by then is taken as hanging.
constexpr int bound_seconds = 120;

// 8 MiB to 4 GiB, each limit 2^(1/6) times the one before (some 12% apart).
std::vector<unsigned long long> limits_in_bytes() {
    std::vector<unsigned long long> limits;
    for (int step = 0; step <= 6 * 9; ++step)
        limits.push_back(static_cast<unsigned long long>(8.0 * 1024 * 1024 * std::exp2(step / 6.0)));
    return limits;
}

struct LimitedRun {
    unsigned long long limit = 0;
    nv::harness::Outcome outcome;
    double seconds = 0;
    std::vector<std::string> left;     // in the run's temp folder afterwards
    std::vector<std::string> running;  // vesk processes of the run afterwards
};

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// One run of the whole suite under `limit`, in a temp folder of its own.
// Four threads, so that what the run needs does not grow with the machine's
// cores; `timeout` stands outside the limit and ends a run that hangs.
LimitedRun run_under(unsigned long long limit) {
    const nv::platform::TempDir temp = nv::platform::TempDir::create("nv-memory-limit-");
    nv::harness::Command command(NV_TIMEOUT);
    command.arg("-s").arg("KILL").arg(std::to_string(bound_seconds));
    command.arg(NV_PRLIMIT).arg("--as=" + std::to_string(limit)).arg("--");
    command.arg(NV_NATIVE_VESK).arg("--test-threads=4");
    command.env_set("TMPDIR", temp.path().string());
    LimitedRun run;
    run.limit = limit;
    const auto start = std::chrono::steady_clock::now();
    run.outcome = nv::harness::run_to_completion(command);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.left = entries_of(temp.path());
    // A child the starved suite could not stop itself is ended by the kernel
    // as the suite goes (it asked for SIGKILL then), a moment after the
    // suite's own end: what counts is what still runs once that moment is
    // long past.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        run.running.clear();
        for (const auto& process : nv::leaks::running_processes(NV_VESK_BIN, "TMPDIR=" + temp.path().string()))
            run.running.push_back(std::to_string(process.pid) + ": " + process.command_line);
        if (run.running.empty() || std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return run;
}

std::string describe(const LimitedRun& run) {
    std::string text = "limit " + std::to_string(run.limit / 1024) + " KiB: " + run.outcome.status.describe() + " in " +
                       std::to_string(run.seconds) + " s, " + std::to_string(run.left.size()) + " left";
    for (const auto& name : run.left) text += "\n  left: " + name;
    for (const auto& process : run.running) text += "\n  still running: " + process;
    return text + "\n  stderr: " + run.outcome.stderr_text().substr(0, 400);
}

TEST(MemoryLimit, EveryRunEndsCleanlyAndLeavesNothing) {
#ifdef NV_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitizer reserves terabytes of address space: no limit on it lets the suite start";
#endif
    if (std::string_view(NV_PRLIMIT).empty() || std::string_view(NV_TIMEOUT).empty())
        GTEST_SKIP() << "prlimit or timeout is not installed";

    const std::vector<unsigned long long> limits = limits_in_bytes();
    std::vector<LimitedRun> runs(limits.size());
    // A few runs at once: each is short, and what they must hold to does not
    // depend on what runs beside them.
    std::atomic<std::size_t> next{0};
    std::mutex failures_lock;
    std::string failures;  // runs that could not be made at all
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (std::size_t at; (at = next++) < limits.size();) {
                try {
                    runs[at] = run_under(limits[at]);
                } catch (const std::exception& error) {
                    const std::lock_guard guard(failures_lock);
                    failures += "limit " + std::to_string(limits[at]) + ": " + error.what() + "\n";
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    ASSERT_EQ(failures, "");

    std::string table;
    for (const LimitedRun& run : runs) {
        table += describe(run) + "\n";
        const auto& status = run.outcome.status;
        EXPECT_TRUE(status.code.has_value()) << "ended by a signal: " << describe(run);
        EXPECT_LT(run.seconds, bound_seconds) << "did not end: " << describe(run);
        if (status.code && *status.code != 0 && *status.code != 101) {
            EXPECT_FALSE(run.outcome.stderr_text().empty()) << "status without a message: " << describe(run);
        }
        EXPECT_EQ(run.left, std::vector<std::string>{}) << describe(run);
        EXPECT_EQ(run.running, std::vector<std::string>{}) << describe(run);
    }
    EXPECT_EQ(runs.back().outcome.status.code_or_minus_one(), 0) << "the ample end of the table must pass:\n"
                                                                 << describe(runs.back()) << "\n"
                                                                 << runs.back().outcome.stdout_text();
    std::printf("%s", table.c_str());
}

}  // namespace
