// Writes the same number of bytes to standard output and standard error at
// the same time, one thread per stream, so a reader must drain both at once
// or the writer stalls; what it writes is two_stream_pattern.hpp's.
// Usage: nv_bench_writer BYTES_PER_STREAM
#include "bench/children/two_stream_pattern.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Returns false at the first short write (the reader went away).
bool write_bytes(std::FILE* stream, std::size_t total, std::string_view chunk) {
    while (total > 0) {
        const std::size_t n = std::min(total, chunk.size());
        if (std::fwrite(chunk.data(), 1, n, stream) != n) return false;
        total -= n;
    }
    return std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // On Windows the streams in binary mode: in text mode the C runtime
    // passes each write on in pieces of a few KiB (it looks for line ends
    // to widen), so a reader would measure those pieces, not the pipe.
    nv::platform::init_process();
    if (argc != 2) {
        std::fputs("usage: nv_bench_writer BYTES_PER_STREAM\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long total = std::strtoull(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0') {
        std::fprintf(stderr, "nv_bench_writer: not a byte count: %s\n", argv[1]);
        return 2;
    }
    // Unbuffered: every fwrite of a whole chunk goes straight to the pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    const std::string chunk = nv::bench::two_stream_chunk();
    bool err_ok = true;
    std::thread err_writer([&] { err_ok = write_bytes(stderr, total, chunk); });
    const bool out_ok = write_bytes(stdout, total, chunk);
    err_writer.join();
    return out_ok && err_ok ? 0 : 1;
}
