// One capture, in a process of its own so that its peak memory is its own:
// runs the two-stream writer and captures both streams, either through our
// run_to_completion or through the plain C read loop. Prints one line:
//   <seconds> <bytes captured> <peak resident bytes>
// After the clock has stopped, every byte is checked against the writer's
// pattern; a byte lost, doubled or moved fails the probe.
// Usage: nv_bench_capture ours|plain WRITER BYTES_PER_STREAM
#include "bench/peak_memory.hpp"
#include "bench/baseline.h"
#include "harness/command.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// What one capture produced; the streams stay alive until the probe has
// checked them, so the peak memory is that of holding them all.
struct Captured {
    int exit_code = -1;
    std::string_view out;
    std::string_view err;
    nv::harness::Outcome ours;
    baseline_output plain{};
    bool plain_held = false;

    Captured() = default;
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    ~Captured() {
        if (plain_held) baseline_capture_free(&plain);
    }
};

void capture_ours(const std::string& writer, const std::string& bytes, Captured& captured) {
    captured.ours = nv::harness::run_to_completion(nv::harness::Command(writer).arg(bytes));
    captured.exit_code = captured.ours.exit_code();
    captured.out = captured.ours.stdout_bytes.view();
    captured.err = captured.ours.stderr_bytes.view();
}

void capture_plain(std::string writer, std::string bytes, Captured& captured) {
    char* argv[] = {writer.data(), bytes.data(), nullptr};
    if (baseline_capture(argv, &captured.plain) != 0) {
        std::perror("baseline_capture");
        return;
    }
    captured.plain_held = true;
    captured.exit_code = captured.plain.exit_code;
    captured.out = {captured.plain.out, captured.plain.out_size};
    captured.err = {captured.plain.err, captured.plain.err_size};
}

// The offset of the first byte that is not the writer's ('!' + (k mod 251)
// mod 94 at offset k), or the size when all are.
std::size_t first_wrong_byte(std::string_view bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] != static_cast<char>('!' + k % 251 % 94)) return k;
    }
    return bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string_view(argv[1]) != "ours" && std::string_view(argv[1]) != "plain")) {
        std::fputs("usage: nv_bench_capture ours|plain WRITER BYTES_PER_STREAM\n", stderr);
        return 2;
    }
    const bool ours = std::string_view(argv[1]) == "ours";
    Captured captured;
    const auto start = Clock::now();
    if (ours) {
        capture_ours(argv[2], argv[3], captured);
    } else {
        capture_plain(argv[2], argv[3], captured);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const unsigned long long peak = nv::bench::peak_resident_bytes();
    if (captured.exit_code != 0) {
        std::fprintf(stderr, "nv_bench_capture: the writer failed (exit code %d)\n", captured.exit_code);
        return 1;
    }
    for (const auto& [name, bytes] : {std::pair{"stdout", captured.out}, std::pair{"stderr", captured.err}}) {
        const std::size_t wrong = first_wrong_byte(bytes);
        if (wrong != bytes.size()) {
            std::fprintf(stderr, "nv_bench_capture: %s capture: byte %zu of %s is not what the writer wrote\n",
                         argv[1], wrong, name);
            return 1;
        }
    }
    std::printf("%.6f %zu %llu\n", seconds, captured.out.size() + captured.err.size(), peak);
    return 0;
}
