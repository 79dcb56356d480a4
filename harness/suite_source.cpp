/*
 * Finds one line of the built-in suite source by counting line feeds from the start.
 */
#include "harness/suite_source.hpp"

#include "suite_source_text.hpp"

namespace nv::harness {

std::optional<std::string_view> nth_line(std::string_view text, unsigned line) {
    if (line == 0) return std::nullopt;
    std::size_t begin = 0;
    for (unsigned n = 1; n < line; ++n) {
        const std::size_t newline = text.find('\n', begin);
        if (newline == std::string_view::npos) return std::nullopt;
        begin = newline + 1;
    }
    if (begin == text.size()) return std::nullopt;
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    return text.substr(begin, end - begin);
}

std::optional<std::string_view> suite_source_line(std::string_view file, unsigned line) {
    if (file != "tests/native_vesk.cpp") return std::nullopt;
    return nth_line(suite_source_text, line);
}

}  // namespace nv::harness
