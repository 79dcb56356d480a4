// Captures in a process of their own, so that the peak memory is theirs:
// runs the two-stream writer CAPTURES times, one after the other, and
// captures both streams either through our run_to_completion or through the
// pipe's floor (baseline_capture_floor: 1 MiB pipes, memory of the known
// size written before the clock starts). Prints one line:
//   <median seconds of one capture> <bytes of one capture> <peak resident bytes> <median fill seconds>
// The last is how long the floor took to write its memory before each clock
// started (0 for ours). Past glibc's largest mmap threshold (32 MiB) that is
// fresh memory from the system: what it costs on this machine at the moment,
// which ours pays inside its clock.
// After each capture's clock has stopped, every byte is checked against the
// writer's pattern; a byte lost, doubled or moved fails the probe. One
// capture is held at a time, so the peak is that of holding one.
// Usage: nv_bench_capture ours|floor WRITER BYTES_PER_STREAM CAPTURES
#include "bench/peak_memory.hpp"
#include "bench/baseline.h"
#include "bench/children/two_stream_pattern.hpp"
#include "harness/command.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What one capture produced; the streams stay alive until the probe has
// checked them.
struct Captured {
    int exit_code = -1;
    std::string_view out;
    std::string_view err;
    nv::harness::Outcome ours;
    baseline_output floor{};
    bool floor_held = false;
    // The system refused the capture its start: ours threw a system error
    // (a start, a pipe or the wait failed), the floor's start failed. Under
    // wine a start fails now and then (ERROR_INTERNAL_ERROR: the new process
    // ended inside wine's own start-up), for ours and the floor alike.
    bool not_started = false;

    Captured() = default;
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    ~Captured() {
        if (floor_held) baseline_capture_free(&floor);
    }
};

void capture_ours(const std::string& writer, const std::string& bytes, Captured& captured) {
    try {
        captured.ours = nv::harness::run_to_completion(nv::harness::Command(writer).arg(bytes));
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "nv_bench_capture: %s\n", error.what());
        captured.not_started = true;
        return;
    }
    captured.exit_code = captured.ours.exit_code();
    captured.out = captured.ours.stdout_bytes.view();
    captured.err = captured.ours.stderr_bytes.view();
}

// The floor's blocks, made before its clock starts.
bool prepare_floor(const std::string& bytes, Captured& captured) {
    const std::size_t size = std::strtoull(bytes.c_str(), nullptr, 10);
    if (baseline_floor_blocks(size, size, &captured.floor) != 0) {
        std::perror("baseline_floor_blocks");
        return false;
    }
    captured.floor_held = true;
    return true;
}

void capture_floor(std::string writer, std::string bytes, Captured& captured) {
    char* argv[] = {writer.data(), bytes.data(), nullptr};
    if (baseline_capture_floor(argv, &captured.floor) != 0) {
        std::perror("baseline_capture_floor");
        captured.not_started = errno == EAGAIN;
        return;
    }
    captured.exit_code = captured.floor.exit_code;
    captured.out = {captured.floor.out, captured.floor.out_size};
    captured.err = {captured.floor.err, captured.floor.err_size};
}

// The offset of the first byte that is not the writer's, or the size when
// all are. Each run of a chunk's size is compared with the chunk at memcmp's
// speed: checking 2 GiB byte by byte took longer than capturing it.
std::size_t first_wrong_byte(std::string_view bytes) {
    static const std::string periods = nv::bench::two_stream_chunk();
    for (std::size_t at = 0; at < bytes.size(); at += periods.size()) {
        const std::string_view part = bytes.substr(at, periods.size());
        if (std::memcmp(part.data(), periods.data(), part.size()) == 0) continue;
        for (std::size_t k = 0; k < part.size(); ++k) {
            if (part[k] != periods[k]) return at + k;
        }
    }
    return bytes.size();
}

// What one_capture returns for a capture the system refused its start.
constexpr double not_started = -2;

// One capture, timed and checked: its seconds, or a negative number when it
// failed (not_started among them).
double one_capture(bool ours, const char* mode, const std::string& writer, const std::string& bytes,
                   std::size_t& captured_bytes, double& fill_seconds) {
    Captured captured;
    const auto fill_start = Clock::now();
    if (!ours && !prepare_floor(bytes, captured)) return -1;
    const auto start = Clock::now();
    fill_seconds = ours ? 0 : std::chrono::duration<double>(start - fill_start).count();
    if (ours) {
        capture_ours(writer, bytes, captured);
    } else {
        capture_floor(writer, bytes, captured);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (captured.not_started) return not_started;
    if (captured.exit_code != 0) {
        std::fprintf(stderr, "nv_bench_capture: the writer failed (exit code %d)\n", captured.exit_code);
        return -1;
    }
    for (const auto& [name, stream] : {std::pair{"stdout", captured.out}, std::pair{"stderr", captured.err}}) {
        const std::size_t wrong = first_wrong_byte(stream);
        if (wrong != stream.size()) {
            std::fprintf(stderr, "nv_bench_capture: %s capture: byte %zu of %s is not what the writer wrote\n", mode,
                         wrong, name);
            return -1;
        }
    }
    captured_bytes = captured.out.size() + captured.err.size();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const bool known_mode = argc == 5 && (std::string_view(argv[1]) == "ours" || std::string_view(argv[1]) == "floor");
    const int captures = known_mode ? std::atoi(argv[4]) : 0;
    if (captures < 1) {
        std::fputs("usage: nv_bench_capture ours|floor WRITER BYTES_PER_STREAM CAPTURES\n", stderr);
        return 2;
    }
    const bool ours = std::string_view(argv[1]) == "ours";
    std::vector<double> seconds, fills;
    std::size_t captured_bytes = 0;
    // A capture the system refused its start is no measurement: it is made
    // again, a few times in a probe at most. A byte wrong never is.
    int starts_left_to_fail = 3;
    while (static_cast<int>(seconds.size()) < captures) {
        double fill = 0;
        const double taken = one_capture(ours, argv[1], argv[2], argv[3], captured_bytes, fill);
        if (taken == not_started && starts_left_to_fail-- > 0) continue;
        if (taken < 0) return 1;
        seconds.push_back(taken);
        fills.push_back(fill);
    }
    const unsigned long long peak = nv::bench::peak_resident_bytes();
    std::sort(seconds.begin(), seconds.end());
    std::sort(fills.begin(), fills.end());
    std::printf("%.6f %zu %llu %.6f\n", seconds[seconds.size() / 2], captured_bytes, peak, fills[fills.size() / 2]);
    return 0;
}
