#include "runner/colour/parameterized_string.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace nv::runner::colour {

namespace {

// printf widths beyond this are never meaningful in a terminal sequence and
// would only make a damaged description allocate without bound.
constexpr int max_field_width = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

class Expander {
public:
    Expander(std::string_view capability, std::span<const CapParameter> parameters) : cap_(capability) {
        if (parameters.size() > params_.size())
            throw ExpansionError("a capability takes at most nine parameters");
        for (std::size_t i = 0; i < parameters.size(); ++i) params_[i] = parameters[i];
    }

    std::string run() {
        while (pos_ < cap_.size()) {
            char c = cap_[pos_++];
            if (c == '%')
                command();
            else
                out_ += c;
        }
        return std::move(out_);
    }

private:
    void command() {
        const char code = next("a '%' command");
        switch (code) {
        case '%': out_ += '%'; break;
        case 'c': out_ += static_cast<char>(pop_number()); break;
        case 'p': {
            const char digit = next("a parameter number");
            if (digit < '1' || digit > '9') fail(std::string("bad parameter number '%p") + digit + "'");
            stack_.push_back(params_[static_cast<std::size_t>(digit - '1')]);
            break;
        }
        case 'P': variable() = pop(); break;
        case 'g': stack_.push_back(variable()); break;
        case '\'': {
            const char constant = next("a character constant");
            if (next("the end of a character constant") != '\'') fail("character constant is not closed by '");
            stack_.push_back(std::int32_t{static_cast<unsigned char>(constant)});
            break;
        }
        case '{': integer_constant(); break;
        case 'l': stack_.push_back(static_cast<std::int32_t>(pop_text().size())); break;
        case '+': case '-': case '*': case '/': case 'm':
        case '&': case '|': case '^':
        case '=': case '<': case '>': case 'A': case 'O': binary(code); break;
        case '!': stack_.push_back(std::int32_t{pop_number() == 0}); break;
        case '~': stack_.push_back(static_cast<std::int32_t>(~pop_number())); break;
        case 'i':
            for (std::size_t i = 0; i < 2; ++i)
                if (!params_[i].is_text) params_[i].number = wrap(std::int64_t{params_[i].number} + 1);
            break;
        case '?': break;   // the condition follows as ordinary commands
        case ';': break;   // end of a conditional we ran through
        case 't':
            if (pop_number() == 0) skip_past(/*stop_at_else=*/true);
            break;
        case 'e': skip_past(/*stop_at_else=*/false); break;  // the then-part ran; skip the rest
        default:
            --pos_;
            formatted();
        }
    }

    // %[[:]flags][width[.precision]][doxXs]
    void formatted() {
        std::string format = "%";
        const std::size_t start = pos_;
        bool flags_allowed = false;
        if (peek() == ':') {
            ++pos_;
            flags_allowed = true;
        } else if (peek() == '#' || peek() == ' ') {
            flags_allowed = true;
        }
        while (flags_allowed && pos_ < cap_.size() &&
               std::string_view("-+# ").find(cap_[pos_]) != std::string_view::npos)
            format += cap_[pos_++];
        int width = 0;
        while (pos_ < cap_.size() && is_digit(cap_[pos_])) {
            width = width * 10 + (cap_[pos_] - '0');
            if (width > max_field_width) fail("field width too large");
            format += cap_[pos_++];
        }
        if (peek() == '.') {
            format += cap_[pos_++];
            int precision = 0;
            while (pos_ < cap_.size() && is_digit(cap_[pos_])) {
                precision = precision * 10 + (cap_[pos_] - '0');
                if (precision > max_field_width) fail("field precision too large");
                format += cap_[pos_++];
            }
        }
        const char conversion = pos_ < cap_.size() ? cap_[pos_++] : '\0';
        if (std::string_view("doxXs").find(conversion) == std::string_view::npos || conversion == '\0') {
            pos_ = start;
            fail(std::string("unknown command '%") + (start < cap_.size() ? cap_[start] : '?') + "'");
        }
        format += conversion;
        if (conversion == 's') {
            print(format, pop_text().c_str());
        } else if (conversion == 'd') {
            print(format, static_cast<int>(pop_number()));
        } else {
            print(format, static_cast<unsigned>(static_cast<std::uint32_t>(pop_number())));
        }
    }

    template <typename T>
    void print(const std::string& format, T value) {
        const int size = std::snprintf(nullptr, 0, format.c_str(), value);
        if (size < 0) fail("cannot format '" + format + "'");
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        std::snprintf(text.data(), text.size(), format.c_str(), value);
        text.resize(static_cast<std::size_t>(size));
        out_ += text;
    }

    void integer_constant() {
        std::int64_t value = 0;
        bool any = false;
        while (pos_ < cap_.size() && is_digit(cap_[pos_])) {
            value = value * 10 + (cap_[pos_++] - '0');
            if (value > 0xFFFFFFFFLL) fail("integer constant too large");
            any = true;
        }
        if (!any || next("the end of an integer constant") != '}')
            fail("integer constant is not of the form %{digits}");
        stack_.push_back(wrap(value));
    }

    void binary(char op) {
        const std::int64_t right = pop_number();
        const std::int64_t left = pop_number();
        std::int64_t result = 0;
        switch (op) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        case '/': result = right == 0 ? 0 : left / right; break;
        case 'm': result = right == 0 ? 0 : left % right; break;
        case '&': result = left & right; break;
        case '|': result = left | right; break;
        case '^': result = left ^ right; break;
        case '=': result = left == right; break;
        case '<': result = left < right; break;
        case '>': result = left > right; break;
        case 'A': result = left != 0 && right != 0; break;
        case 'O': result = left != 0 || right != 0; break;
        }
        stack_.push_back(wrap(result));
    }

    // Moves past the %e (when stop_at_else) or %; that closes the current
    // conditional, stepping over nested conditionals and over the operands
    // of commands so that a quoted '%' or ';' cannot end the skip early.
    // An unterminated conditional ends with the string.
    void skip_past(bool stop_at_else) {
        int depth = 0;
        while (pos_ < cap_.size()) {
            if (cap_[pos_++] != '%') continue;
            if (pos_ >= cap_.size()) return;
            const char code = cap_[pos_++];
            switch (code) {
            case '?': ++depth; break;
            case ';':
                if (depth == 0) return;
                --depth;
                break;
            case 'e':
                if (depth == 0 && stop_at_else) return;
                break;
            case 'p': case 'P': case 'g': ++pos_; break;
            case '\'': pos_ += 2; break;
            case '{':
                while (pos_ < cap_.size() && cap_[pos_] != '}') ++pos_;
                ++pos_;
                break;
            default: break;
            }
        }
    }

    CapParameter& variable() {
        const char name = next("a variable name");
        if (name >= 'a' && name <= 'z') return dynamic_[static_cast<std::size_t>(name - 'a')];
        if (name >= 'A' && name <= 'Z') return static_[static_cast<std::size_t>(name - 'A')];
        fail(std::string("bad variable name '") + name + "'");
    }

    CapParameter pop() {
        if (stack_.empty()) return CapParameter{};
        CapParameter top = std::move(stack_.back());
        stack_.pop_back();
        return top;
    }

    // A string where a number is wanted counts as 0.
    std::int32_t pop_number() {
        auto value = pop();
        return value.is_text ? 0 : value.number;
    }

    // A number where a string is wanted is printed in decimal.
    std::string pop_text() {
        auto value = pop();
        return value.is_text ? std::move(value.text) : std::to_string(value.number);
    }

    char next(const char* what) {
        if (pos_ >= cap_.size()) fail(std::string("capability ends where ") + what + " should be");
        return cap_[pos_++];
    }

    char peek() const { return pos_ < cap_.size() ? cap_[pos_] : '\0'; }

    [[noreturn]] void fail(const std::string& why) const {
        throw ExpansionError(why + " in capability \"" + std::string(cap_) + "\"");
    }

    std::string_view cap_;
    std::size_t pos_ = 0;
    std::array<CapParameter, 9> params_{};
    std::array<CapParameter, 26> dynamic_{};
    std::array<CapParameter, 26> static_{};
    std::vector<CapParameter> stack_;
    std::string out_;
};

// Length of a padding delay "$<...>" starting at `at`, or 0 when the text
// there is not one (it then stays literal).
std::size_t padding_length(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "$<") return 0;
    std::size_t i = at + 2;
    bool digits = false;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.' || text[i] == '*' || text[i] == '/')) {
        digits = digits || is_digit(text[i]);
        ++i;
    }
    if (!digits || i >= text.size() || text[i] != '>') return 0;
    return i + 1 - at;
}

}  // namespace

std::string expand_parameterized(std::string_view capability, std::span<const CapParameter> parameters) {
    return Expander(capability, parameters).run();
}

std::string strip_padding(std::string_view sequence) {
    std::string result;
    result.reserve(sequence.size());
    for (std::size_t i = 0; i < sequence.size();) {
        if (auto length = padding_length(sequence, i)) {
            i += length;
        } else {
            result += sequence[i++];
        }
    }
    return result;
}

}  // namespace nv::runner::colour
