/*
 * Decodes a compiled terminal description held in memory and answers lookups by capability.
 * parse_terminfo drives a Reader straight through the bytes: magic, five 16-bit sizes, names,
 * booleans, numbers, string offsets, string table. The reads must stay in that order, because the
 * Reader's position is the only record of where the next section starts. The result is a complete
 * description or a TerminfoFormatError, not a partial one.
 */
#include "runner/colour/terminfo.hpp"

namespace nv::runner::colour {

namespace {

// Octal, as the leading zero says: 282 and 542 in decimal, which is how the error message prints a
// magic that does not match.
constexpr int legacy_magic = 0432;
constexpr int extended_number_magic = 01036;

// Walks the file front to back; every read is bounds-checked so a short or
// damaged file ends in a clear error instead of a read past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // Low byte first, then sign-extended: the bytes ff ff make 65535, which the int16_t cast turns
    // into -1, the mark of an absent value.
    std::int32_t int16() {
        auto b = take(2, "a 16-bit value");
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(b, 0) | (byte(b, 1) << 8)));
    }

    std::int32_t int32() {
        auto b = take(4, "a 32-bit value");
        std::uint32_t v = byte(b, 0) | (byte(b, 1) << 8) | (byte(b, 2) << 16) | (std::uint32_t(byte(b, 3)) << 24);
        return static_cast<std::int32_t>(v);
    }

    // The returned view points into the caller's bytes. pos_ never passes the end, so the
    // subtraction cannot wrap, whereas testing pos_ + count could overflow.
    std::string_view take(std::size_t count, const char* what) {
        if (bytes_.size() - pos_ < count)
            throw TerminfoFormatError("terminfo file is cut short while reading " + std::string(what));
        auto piece = bytes_.substr(pos_, count);
        pos_ += count;
        return piece;
    }

    // The names and boolean sections together are padded to an even length.
    void align_to_even() {
        // The header is 12 bytes, so the position in the file is odd exactly when names and
        // booleans together are.
        if (pos_ % 2 != 0) take(1, "the alignment byte");
    }

private:
    // Through unsigned char first: where char is signed, a byte such as 0xff would otherwise widen
    // to 0xffffffff and spoil the other bytes.
    static std::uint32_t byte(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::size_t section_size(std::int32_t value, const char* what) {
    if (value < 0) throw TerminfoFormatError("terminfo header has a negative " + std::string(what));
    return static_cast<std::size_t>(value);
}

// Gives at least one element: "a|b" makes two names, and an empty section makes one empty name.
std::vector<std::string> split_names(std::string_view names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        auto bar = names.find('|', start);
        result.emplace_back(names.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return result;
}

}  // namespace

// A file may hold fewer entries than the fixed table, so an index past the end means absent:
// colors, at 13, needs 14 numbers.
std::optional<std::int32_t> TerminfoDescription::number(NumberCap cap) const {
    auto index = static_cast<std::size_t>(cap);
    return index < numbers.size() ? numbers[index] : std::nullopt;
}

// The view refers to the text stored in this description and must not outlive it.
std::optional<std::string_view> TerminfoDescription::string(StringCap cap) const {
    auto index = static_cast<std::size_t>(cap);
    if (index >= strings.size() || !strings[index]) return std::nullopt;
    return std::string_view(*strings[index]);
}

TerminfoDescription parse_terminfo(std::string_view bytes) {
    Reader in(bytes);
    const std::int32_t magic = in.int16();
    if (magic != legacy_magic && magic != extended_number_magic)
        throw TerminfoFormatError("not a compiled terminal description (magic number " + std::to_string(magic) + ")");
    const bool wide_numbers = magic == extended_number_magic;

    const auto names_size = section_size(in.int16(), "names size");
    const auto bool_count = section_size(in.int16(), "boolean count");
    const auto number_count = section_size(in.int16(), "number count");
    const auto string_count = section_size(in.int16(), "string count");
    const auto table_size = section_size(in.int16(), "string table size");

    TerminfoDescription description;

    auto names = in.take(names_size, "the names");
    // The names end in a NUL that is counted in their size.
    if (auto nul = names.find('\0'); nul != std::string_view::npos) names = names.substr(0, nul);
    description.names = split_names(names);

    for (char flag : in.take(bool_count, "the booleans")) description.booleans.push_back(flag == 1);
    in.align_to_even();

    description.numbers.reserve(number_count);
    for (std::size_t i = 0; i < number_count; ++i) {
        // Only this section widens with the magic; the header sizes and the string offsets stay
        // 16-bit in both layouts.
        std::int32_t value = wide_numbers ? in.int32() : in.int16();
        // -1 marks an absent capability, -2 a cancelled one.
        description.numbers.push_back(value >= 0 ? std::optional<std::int32_t>(value) : std::nullopt);
    }

    std::vector<std::int32_t> offsets;
    offsets.reserve(string_count);
    for (std::size_t i = 0; i < string_count; ++i) offsets.push_back(in.int16());
    auto table = in.take(table_size, "the string table");

    description.strings.reserve(string_count);
    for (std::size_t i = 0; i < string_count; ++i) {
        const std::int32_t offset = offsets[i];
        if (offset < 0) {
            // The empty slot keeps later strings at their fixed positions, which StringCap
            // indexes.
            description.strings.emplace_back();
            continue;
        }
        auto start = static_cast<std::size_t>(offset);
        // An offset past the table and a string without its closing NUL both end as npos. With the
        // table "ab\0cd\0", offset 3 finds the NUL at 5 and gives "cd".
        auto end = start < table.size() ? table.find('\0', start) : std::string_view::npos;
        if (end == std::string_view::npos)
            throw TerminfoFormatError("terminfo string " + std::to_string(i) + " lies outside the string table");
        description.strings.emplace_back(std::string(table.substr(start, end - start)));
    }
    return description;
}

}  // namespace nv::runner::colour
