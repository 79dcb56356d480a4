/*
 * Turns a terminal name into a parsed description by looking through an ordered list of
 * directories built from the environment. load_terminfo asks find_terminfo_file for the path,
 * reads the file under a size limit and hands the bytes to parse_terminfo. A refused name, a
 * missing or oversized file and a malformed description all come back as an empty optional, so the
 * caller cannot tell them apart.
 */
#include "runner/colour/terminfo_search.hpp"

#include "common/utf8_path.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace nv::runner::colour {

namespace {

constexpr std::string_view default_dirs_entry = "/usr/share/terminfo";

// A terminal name is one path component; anything that could step outside
// the search directories is no terminal we can look up.
bool is_plain_name(std::string_view terminal) {
    return !terminal.empty() && terminal != "." && terminal != ".." &&
           terminal.find_first_of("/\\") == std::string_view::npos && terminal.find('\0') == std::string_view::npos;
}

// Two digits and the closing NUL fill the buffer exactly; taking an unsigned char keeps the value
// to two digits. 'x' gives "78".
std::string hex_of(unsigned char c) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    return buffer;
}

// The file's bytes when it holds no more than largest_terminfo_file. One
// byte beyond that is read to tell a file of exactly that size from a larger
// one; a larger file is never read any further.
std::optional<std::string> read_description_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(largest_terminfo_file + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here, so
    // only badbit counts as a read error.
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > largest_terminfo_file) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::vector<std::filesystem::path> terminfo_directories(const EnvLookup& env) {
    std::vector<std::filesystem::path> dirs;
    // This directory goes first but does not replace the others, which are still appended below.
    if (auto terminfo = env("TERMINFO")) dirs.push_back(common::path_from_utf8(*terminfo));
    if (auto list = env("TERMINFO_DIRS")) {
        std::string_view rest = *list;
        while (true) {
            auto colon = rest.find(':');
            // Without a further colon the count is npos and the entry is all that remains. ":/a"
            // gives the default directory and then /a; an empty list gives the default alone.
            auto entry = rest.substr(0, colon);
            dirs.push_back(common::path_from_utf8(entry.empty() ? default_dirs_entry : entry));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        if (auto home = env("HOME")) dirs.push_back(common::path_from_utf8(*home) / ".terminfo");
        for (std::string_view dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"})
            dirs.push_back(common::path_from_utf8(dir));
    }
    return dirs;
}

std::optional<std::filesystem::path> find_terminfo_file(std::string_view terminal, const EnvLookup& env) {
    if (!is_plain_name(terminal)) return std::nullopt;
    const auto file_name = common::path_from_utf8(terminal);
    // front() needs a non-empty name, which is_plain_name has just ensured.
    const std::string first(1, terminal.front());
    const std::string hex = hex_of(static_cast<unsigned char>(terminal.front()));
    for (const auto& dir : terminfo_directories(env)) {
        std::error_code ec;
        // With the error code, a directory that cannot be examined is passed over instead of
        // throwing and ending the search.
        if (!std::filesystem::is_directory(dir, ec)) continue;
        for (const auto& subdir : {common::path_from_utf8(first), common::path_from_utf8(hex)}) {
            auto candidate = dir / subdir / file_name;
            if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        }
    }
    return std::nullopt;
}

std::optional<TerminfoDescription> load_terminfo(std::string_view terminal, const EnvLookup& env) {
    auto path = find_terminfo_file(terminal, env);
    if (!path) return std::nullopt;
    auto bytes = read_description_file(*path);
    if (!bytes) return std::nullopt;
    try {
        return parse_terminfo(*bytes);
    } catch (const TerminfoFormatError&) {
        return std::nullopt;
    }
}

}  // namespace nv::runner::colour
