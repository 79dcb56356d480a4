// Turning a fuzzer's bytes into structured input in a way a person can also
// write by hand for a seed: pieces separated by NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nv::fuzz {

// "a\0b\0" -> {"a", "b", ""}: every NUL ends a piece; the text after the last
// one is a piece too.
inline std::vector<std::string> split_at_nul(std::string_view bytes) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(bytes.substr(start));
            return pieces;
        }
        pieces.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A property of the code under test does not hold: say which, then stop so
// the fuzzer keeps the input that showed it.
[[noreturn]] inline void property_broken(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "property broken: %s\n%.*s\n", property, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace nv::fuzz
