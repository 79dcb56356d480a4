#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace nv::common {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or the length of its
// maximal invalid prefix negated (at least 1).
int sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) need = 1;
    else if (lead == 0xE0) need = 2, lo = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) need = 2;
    else if (lead == 0xED) need = 2, hi = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) need = 2;
    else if (lead == 0xF0) need = 3, lo = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
    else if (lead == 0xF4) need = 3, hi = 0x8F;
    else return -1;
    for (int k = 1; k <= need; ++k) {
        if (i + static_cast<std::size_t>(k) >= s.size()) return -k;
        unsigned char c = byte(i + static_cast<std::size_t>(k));
        unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (c < low || c > high) return -k;
    }
    return need + 1;
}

// Length of the longest well-formed prefix of `s`. Runs of ASCII, most of
// any output, are stepped over eight bytes at a time.
std::size_t valid_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const int length = sequence_length(s, i);
        if (length < 0) return i;
        i += static_cast<std::size_t>(length);
    }
    return i;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::size_t valid = valid_prefix(bytes);
    // Well-formed text, the usual case, is the bytes themselves: one copy.
    if (valid == bytes.size()) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    for (;;) {
        text.append(bytes.substr(i, valid));
        i += valid;
        if (i == bytes.size()) return text;
        // The maximal invalid subpart at `i` becomes one replacement.
        text.append(replacement);
        i += static_cast<std::size_t>(-sequence_length(bytes, i));
        valid = valid_prefix(bytes.substr(i));
    }
}

bool is_valid_utf8(std::string_view bytes) { return valid_prefix(bytes) == bytes.size(); }

std::size_t utf8_character_length(std::string_view bytes, std::size_t at) {
    const int length = sequence_length(bytes, at);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace nv::common
