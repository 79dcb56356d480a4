#include "harness/call_start.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nv::harness {

namespace {

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Which bytes of the line are code: string and character literals (raw
// strings included) and comments are not, so that a parenthesis inside a
// message never counts.
std::vector<bool> code_bytes(std::string_view line) {
    std::vector<bool> code(line.size(), true);
    std::size_t i = 0;
    auto mark_to = [&](std::size_t end) {
        for (std::size_t k = i; k < end && k < line.size(); ++k) code[k] = false;
        i = end;
    };
    while (i < line.size()) {
        const char c = line[i];
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            mark_to(line.size());
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            const std::size_t close = line.find("*/", i + 2);
            mark_to(close == std::string_view::npos ? line.size() : close + 2);
        } else if (c == '"' && i > 0 && line[i - 1] == 'R' && code[i - 1]) {
            const std::size_t open = line.find('(', i);
            if (open == std::string_view::npos) {
                mark_to(line.size());
                continue;
            }
            const std::string closing = ")" + std::string(line.substr(i + 1, open - i - 1)) + "\"";
            const std::size_t close = line.find(closing, open);
            mark_to(close == std::string_view::npos ? line.size() : close + closing.size());
        } else if (c == '"' || (c == '\'' && !(i > 0 && is_identifier_char(line[i - 1])))) {
            // A quote after a digit or letter is a digit separator (1'000).
            std::size_t k = i + 1;
            while (k < line.size() && line[k] != c) k += line[k] == '\\' ? 2U : 1U;
            mark_to(k + 1);
        } else {
            ++i;
        }
    }
    return code;
}

// The position of the bracket that `close` (at `at`) closes, looking back.
std::optional<std::size_t> opener_of(std::string_view line, const std::vector<bool>& code, std::size_t at) {
    const char close = line[at];
    const char open = close == ')' ? '(' : close == ']' ? '[' : '<';
    int depth = 0;
    for (std::size_t k = at + 1; k-- > 0;) {
        if (!code[k]) continue;
        if (line[k] == close) ++depth;
        if (line[k] == open && --depth == 0) return k;
    }
    return std::nullopt;
}

// Where the text that names the called function begins, that text ending
// just before `end`; nullopt when nothing before `end` names a function.
std::optional<std::size_t> callee_start(std::string_view line, const std::vector<bool>& code, std::size_t end) {
    std::size_t i = end;
    bool named = false;
    while (true) {
        // One part: a name with its template arguments, or a bracketed
        // group (a call whose result is called on, a parenthesised callee).
        if (i > 0 && code[i - 1] && line[i - 1] == '>') {
            const auto open = opener_of(line, code, i - 1);
            if (!open || *open == 0 || !is_identifier_char(line[*open - 1])) break;
            i = *open;
        }
        if (i > 0 && code[i - 1] && (line[i - 1] == ')' || line[i - 1] == ']')) {
            const auto open = opener_of(line, code, i - 1);
            if (!open) break;
            i = *open;
            named = true;
            // A call's arguments follow the name of what it calls.
            if (i > 0 && is_identifier_char(line[i - 1])) continue;
        } else if (i > 0 && code[i - 1] && is_identifier_char(line[i - 1])) {
            while (i > 0 && is_identifier_char(line[i - 1])) --i;
            named = true;
        } else {
            break;
        }
        // What joins it to the part before: `::`, `.` or `->`.
        if (i >= 2 && line.substr(i - 2, 2) == "::") {
            i -= 2;
        } else if (i >= 1 && line[i - 1] == '.') {
            i -= 1;
        } else if (i >= 2 && line.substr(i - 2, 2) == "->") {
            i -= 2;
        } else {
            break;
        }
    }
    if (!named) return std::nullopt;
    return i;
}

}  // namespace

unsigned call_start_column(std::string_view line, unsigned reported_column) {
    if (reported_column == 0 || reported_column > line.size()) return reported_column;
    const std::vector<bool> code = code_bytes(line);
    std::size_t at = reported_column - 1;
    if (!code[at]) return reported_column;

    // The end of the text that names the function.
    std::size_t end = 0;
    if (line[at] == ')') {
        // clang, a macro: the invocation's closing parenthesis.
        const auto open = opener_of(line, code, at);
        if (!open) return reported_column;
        at = *open;
    }
    if (line[at] == '(') {
        end = at;
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    } else if (is_identifier_char(line[at]) || line.substr(at, 2) == "::") {
        // clang (the whole call) or MSVC (the last part of its name): the
        // name, and any `::name` parts after it.
        end = at;
        while (end < line.size() && (is_identifier_char(line[end]) || line.substr(end, 2) == "::")) {
            end += line[end] == ':' ? 2U : 1U;
        }
    } else {
        return reported_column;
    }
    const auto start = callee_start(line, code, end);
    return start ? static_cast<unsigned>(*start + 1) : reported_column;
}

}  // namespace nv::harness
