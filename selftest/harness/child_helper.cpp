// A small, predictable child for our own tests of process handling.
//   silent              exit 0, print nothing
//   newline             one line feed on stdout
//   bytes HEX           the decoded bytes on stdout
//   exit N              exit with code N
//   abort               end abnormally (by a signal where there are signals)
//   flood N             N bytes on stdout and N on stderr, written at once;
//                       byte k is '!' + (k mod 251) mod 94
//   ignore-stdin        exit 0 without reading stdin
//   echo-stdin          copy stdin to stdout
//   env NAME...         "NAME=value" or "NAME unset", one line each
//   sleep MS            sleep, then exit 0
//   args ARG...         each argument as "<length>:<bytes>\n"
#include "platform/system.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The flood's bytes: byte k is '!' + (k mod 251) mod 94, so a piece lost or
// doubled anywhere shifts everything after it.
constexpr std::size_t flood_period = 251;
char flood_byte(std::size_t k) { return static_cast<char>('!' + k % flood_period % 94); }

void write_bytes(std::FILE* stream, std::size_t count) {
    // 251 * 256 bytes: a whole number of periods, so every block is the same.
    std::string block(flood_period * 256, '\0');
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = flood_byte(k);
    while (count > 0) {
        std::size_t n = count < block.size() ? count : block.size();
        std::fwrite(block.data(), 1, n, stream);
        count -= n;
    }
    std::fflush(stream);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

int main(int argc, char** argv) {
    // Binary standard streams: a line feed goes out as one byte everywhere.
    nv::platform::init_process();
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "silent" || mode == "ignore-stdin") return 0;
    if (mode == "newline") {
        std::fputs("\n", stdout);
        return 0;
    }
    if (mode == "bytes" && argc > 2) {
        const std::string hex = argv[2];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            std::fputc(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]), stdout);
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "abort") std::abort();
    if (mode == "flood" && argc > 2) {
        const std::size_t count = std::stoull(argv[2]);
        std::thread err([&] { write_bytes(stderr, count); });
        write_bytes(stdout, count);
        err.join();
        return 0;
    }
    if (mode == "echo-stdin") {
        std::cout << std::cin.rdbuf();
        return 0;
    }
    if (mode == "env") {
        for (int i = 2; i < argc; ++i) {
            const auto value = nv::platform::get_env(argv[i]);
            if (value) std::printf("%s=%s\n", argv[i], value->c_str());
            else std::printf("%s unset\n", argv[i]);
        }
        return 0;
    }
    if (mode == "sleep" && argc > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("%zu:%s\n", std::string(argv[i]).size(), argv[i]);
        return 0;
    }
    return 64;
}
