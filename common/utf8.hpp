// Bytes read as UTF-8, every invalid sequence replaced by U+FFFD. Each
// maximal invalid subpart becomes one replacement character, so valid text
// around a bad byte is kept whole and substring searches still find it.
#pragma once

#include <string>
#include <string_view>

namespace nv::common {

std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed character that starts at `at`, or 0 when
// the byte there starts none.
std::size_t utf8_character_length(std::string_view bytes, std::size_t at);

}  // namespace nv::common
