/*
 * Builds terminal descriptions in the compiled terminfo format, so that tests need none from the
 * system. A source is filled by colour_terminal or by hand, compile_terminfo turns it into bytes,
 * and those are either parsed directly or written to a directory by install_terminfo.
 */
#include "terminfo_builder.hpp"

#include <fstream>
#include <stdexcept>

#include "runner/colour/terminfo.hpp"

namespace nv::runner::selftest {

using runner::colour::NumberCap;
using runner::colour::StringCap;

namespace {

// Low byte first; -1 becomes FF FF and -2 becomes FE FF.
void put16(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

template <typename Map>
std::size_t count_of(const Map& map) {
    // Slots are found by position, so the count is the highest key plus one, not the number of
    // entries: a single key 13 needs 14 slots.
    return map.empty() ? 0 : map.rbegin()->first + 1;
}

}  // namespace

// Strings are laid out first because the header needs the size of their table.
std::string compile_terminfo(const TerminfoSource& source) {
    const std::size_t bool_count = count_of(source.booleans);
    const std::size_t number_count = count_of(source.numbers);
    const std::size_t string_count = count_of(source.strings);

    std::string table;
    std::string offsets;
    for (std::size_t i = 0; i < string_count; ++i) {
        auto found = source.strings.find(i);
        if (found == source.strings.end()) {
            // -1 marks an absent string, -2 below a cancelled one.
            put16(offsets, -1);
        } else if (!found->second) {
            put16(offsets, -2);
        } else {
            // The offset is taken before appending: "ab" and "c" start at 0 and 3, counting the
            // closing NUL.
            put16(offsets, static_cast<std::int32_t>(table.size()));
            table += *found->second;
            table += '\0';
        }
    }

    std::string out;
    // Octal magic numbers; the first announces 32-bit numbers.
    put16(out, source.extended_numbers ? 01036 : 0432);
    put16(out, static_cast<std::int32_t>(source.names.size() + 1));
    put16(out, static_cast<std::int32_t>(bool_count));
    put16(out, static_cast<std::int32_t>(number_count));
    put16(out, static_cast<std::int32_t>(string_count));
    put16(out, static_cast<std::int32_t>(table.size()));
    out += source.names;
    out += '\0';
    for (std::size_t i = 0; i < bool_count; ++i) {
        auto found = source.booleans.find(i);
        out += static_cast<char>(found != source.booleans.end() && found->second ? 1 : 0);
    }
    // Numbers start at an even offset; the header does not count this byte.
    if (out.size() % 2 != 0) out += '\0';
    for (std::size_t i = 0; i < number_count; ++i) {
        auto found = source.numbers.find(i);
        const std::int32_t value = found == source.numbers.end() ? -1 : found->second;
        if (source.extended_numbers)
            put32(out, value);
        else
            put16(out, value);
    }
    return out + offsets + table;
}

// A nullopt leaves its capability out altogether.
TerminfoSource colour_terminal(std::optional<std::string> setaf, std::optional<std::string> setab,
                               std::optional<std::string> sgr0, std::optional<std::int32_t> colours) {
    TerminfoSource source;
    if (setaf) source.strings[static_cast<std::size_t>(StringCap::setaf)] = *setaf;
    if (setab) source.strings[static_cast<std::size_t>(StringCap::setab)] = *setab;
    if (sgr0) source.strings[static_cast<std::size_t>(StringCap::sgr0)] = *sgr0;
    if (colours) source.numbers[static_cast<std::size_t>(NumberCap::colors)] = *colours;
    return source;
}

void install_terminfo(const std::filesystem::path& dir, const std::string& subdir, const std::string& name,
                      const std::string& bytes) {
    std::filesystem::create_directories(dir / subdir);
    // Binary mode keeps newline bytes from being translated on Windows.
    std::ofstream out(dir / subdir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good()) throw std::runtime_error("cannot write terminal description " + (dir / subdir / name).string());
}

}  // namespace nv::runner::selftest
