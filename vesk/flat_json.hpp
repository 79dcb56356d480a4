// A flat JSON object: one object whose values are strings, integers or
// booleans, with its keys kept in the order they were written. This is the
// whole format of the records vesk keeps on disk, so the reader is strict
// about it: anything else (nested values, fractions, duplicate keys, text
// after the object) is an error with the byte offset where it was found.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

using JsonValue = std::variant<std::string, long long, bool>;

struct JsonField {
    std::string key;
    JsonValue value;
};

class FlatObject {
public:
    void add(std::string key, JsonValue value);
    const std::vector<JsonField>& fields() const { return fields_; }
    const JsonValue* find(std::string_view key) const;

private:
    std::vector<JsonField> fields_;
};

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact form: no blanks, no line break, no trailing newline. Strings are
// written byte for byte except for the quote, the backslash and control
// characters, which are escaped.
std::string write_flat_json(const FlatObject& object);

// Reads exactly one flat object (blanks between tokens allowed). \u escapes,
// surrogate pairs included, become UTF-8; other bytes are taken as they are.
// Throws JsonError.
FlatObject read_flat_json(std::string_view text);

// Typed access for record readers. Throw JsonError naming the key when it is
// missing or holds another type; the optional forms accept a missing key.
const std::string& string_field(const FlatObject& object, std::string_view key);
long long integer_field(const FlatObject& object, std::string_view key);
std::optional<bool> optional_bool_field(const FlatObject& object, std::string_view key);

}  // namespace vesk
