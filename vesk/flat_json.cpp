#include "vesk/flat_json.hpp"

#include "common/hex.hpp"

#include <charconv>
#include <cstdint>

namespace vesk {

void FlatObject::add(std::string key, JsonValue value) {
    fields_.push_back({std::move(key), std::move(value)});
}

const JsonValue* FlatObject::find(std::string_view key) const {
    for (const auto& field : fields_) {
        if (field.key == key) return &field.value;
    }
    return nullptr;
}

namespace {

// Our vesk's files: \n, \r and \t short, every other control character
// (\b and \f too) as \u00NN. The runner's JSON report (runner/report/
// escape.cpp) writes \b and \f short, as the report format it follows does;
// the two differ on purpose.
void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                nv::common::append_hex_byte(out, byte);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

// Recursive descent over the one shape we accept: { "key": scalar, ... }.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    FlatObject object() {
        FlatObject result;
        skip_blanks();
        expect('{');
        skip_blanks();
        if (peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                skip_blanks();
                const std::size_t key_pos = pos_;
                std::string key = string();
                if (result.find(key)) fail_at(key_pos, "duplicate key \"" + key + "\"");
                skip_blanks();
                expect(':');
                skip_blanks();
                JsonValue value = scalar();
                result.add(std::move(key), std::move(value));
                skip_blanks();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        skip_blanks();
        if (pos_ != text_.size()) fail("unexpected text after the object");
        return result;
    }

private:
    [[noreturn]] void fail_at(std::size_t pos, const std::string& what) const {
        throw JsonError(what + " at byte " + std::to_string(pos));
    }
    [[noreturn]] void fail(const std::string& what) const { fail_at(pos_, what); }

    // The byte at the current position, or 0 at the end (0 is never valid
    // where a token is expected, so it reads as "something else").
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void expect(char wanted) {
        if (pos_ >= text_.size()) fail(std::string("expected '") + wanted + "' but the text ended");
        if (text_[pos_] != wanted) fail(std::string("expected '") + wanted + "'");
        ++pos_;
    }

    void skip_blanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool take_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    JsonValue scalar() {
        const char c = peek();
        if (c == '"') return string();
        if (c == '-' || (c >= '0' && c <= '9')) return integer();
        if (take_word("true")) return true;
        if (take_word("false")) return false;
        if (c == '{' || c == '[') fail("nested values are not allowed in a flat object");
        if (take_word("null")) fail_at(pos_ - 4, "null is not allowed here");
        fail("expected a string, an integer or a boolean");
    }

    long long integer() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit");
        if (peek() == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') {
            fail("leading zeros are not allowed");
        }
        while (peek() >= '0' && peek() <= '9') ++pos_;
        if (peek() == '.' || peek() == 'e' || peek() == 'E') fail("only whole numbers are allowed");
        long long value = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        if (error != std::errc() || end != text_.data() + pos_) fail_at(start, "number out of range");
        return value;
    }

    std::uint32_t hex4() {
        if (pos_ + 4 > text_.size()) fail("incomplete \\u escape");
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else fail_at(pos_ - 1, "bad hex digit in \\u escape");
        }
        return value;
    }

    std::uint32_t escaped_code_point() {
        const std::size_t start = pos_ - 2;  // at the backslash
        std::uint32_t unit = hex4();
        if (unit >= 0xdc00 && unit <= 0xdfff) fail_at(start, "lone low surrogate in \\u escape");
        if (unit < 0xd800 || unit > 0xdbff) return unit;
        if (!take_word("\\u")) fail_at(start, "high surrogate without its low half");
        const std::uint32_t low = hex4();
        if (low < 0xdc00 || low > 0xdfff) fail_at(start, "high surrogate without its low half");
        return 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail_at(pos_ - 1, "control character inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("unterminated escape");
            switch (const char e = text_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': append_utf8(out, escaped_code_point()); break;
            default: fail_at(pos_ - 1, std::string("unknown escape \\") + e);
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

template <typename T>
const T& typed_field(const FlatObject& object, std::string_view key, const char* type_name) {
    const JsonValue* value = object.find(key);
    if (!value) throw JsonError("missing key \"" + std::string(key) + "\"");
    const T* typed = std::get_if<T>(value);
    if (!typed) throw JsonError("key \"" + std::string(key) + "\" should hold " + type_name);
    return *typed;
}

}  // namespace

std::string write_flat_json(const FlatObject& object) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : object.fields()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        if (const auto* text = std::get_if<std::string>(&value)) append_string(out, *text);
        else if (const auto* number = std::get_if<long long>(&value)) out += std::to_string(*number);
        else out += std::get<bool>(value) ? "true" : "false";
    }
    out += '}';
    return out;
}

FlatObject read_flat_json(std::string_view text) { return Reader(text).object(); }

const std::string& string_field(const FlatObject& object, std::string_view key) {
    return typed_field<std::string>(object, key, "a string");
}

long long integer_field(const FlatObject& object, std::string_view key) {
    return typed_field<long long>(object, key, "an integer");
}

std::optional<bool> optional_bool_field(const FlatObject& object, std::string_view key) {
    if (!object.find(key)) return std::nullopt;
    return typed_field<bool>(object, key, "true or false");
}

}  // namespace vesk
