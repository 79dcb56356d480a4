// A byte as two lowercase hexadecimal digits, as every escape of ours writes
// it: \xNN in command traces and perch ids, \u00NN in JSON.
#pragma once

#include <string>

namespace nv::common {

inline void append_hex_byte(std::string& out, unsigned char byte) {
    constexpr char digits[] = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace nv::common
