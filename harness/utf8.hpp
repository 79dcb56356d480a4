// Bytes read as UTF-8, every invalid sequence replaced by U+FFFD. Each
// maximal invalid subpart becomes one replacement character, so valid text
// around a bad byte is kept whole and substring searches still find it.
#pragma once

#include <string>
#include <string_view>

namespace nv::harness {

std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace nv::harness
