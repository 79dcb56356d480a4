// One capture, in a process of its own so that its peak memory is its own:
// runs the two-stream writer and captures both streams, either through our
// run_to_completion or through the plain C read loop. Prints one line:
//   <seconds> <bytes captured> <peak resident bytes>
// Usage: nv_bench_capture ours|plain WRITER BYTES_PER_STREAM
#include "bench/peak_memory.hpp"
#include "bench/posix_baseline.h"
#include "harness/command.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

struct Captured {
    int exit_code;
    std::size_t bytes;
};

Captured capture_ours(const std::string& writer, const std::string& bytes) {
    const nv::harness::Outcome outcome = nv::harness::run_to_completion(nv::harness::Command(writer).arg(bytes));
    return {outcome.exit_code, outcome.stdout_bytes.size() + outcome.stderr_bytes.size()};
}

Captured capture_plain(std::string writer, std::string bytes) {
    char* argv[] = {writer.data(), bytes.data(), nullptr};
    baseline_output result;
    if (baseline_capture(argv, &result) != 0) {
        std::perror("baseline_capture");
        return {-1, 0};
    }
    const Captured captured{result.exit_code, result.out_size + result.err_size};
    baseline_capture_free(&result);
    return captured;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string_view(argv[1]) != "ours" && std::string_view(argv[1]) != "plain")) {
        std::fputs("usage: nv_bench_capture ours|plain WRITER BYTES_PER_STREAM\n", stderr);
        return 2;
    }
    const bool ours = std::string_view(argv[1]) == "ours";
    const auto start = Clock::now();
    const Captured captured = ours ? capture_ours(argv[2], argv[3]) : capture_plain(argv[2], argv[3]);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (captured.exit_code != 0) {
        std::fprintf(stderr, "nv_bench_capture: the writer failed (exit code %d)\n", captured.exit_code);
        return 1;
    }
    std::printf("%.6f %zu %llu\n", seconds, captured.bytes, nv::bench::peak_resident_bytes());
    return 0;
}
