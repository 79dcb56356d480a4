// What fault_vesk writes down about each of its runs when NV_FAULT_RECORD
// names a file: its arguments, the variables that point it at a home, and,
// for the first run in a home, every entry below that home with the exact
// bytes of its files. The fault table reads the records back to see what the
// suite handed to the CLI under test.
//
// A record is a few lines of text, appended to one file by processes that
// may run at the same time; they take turns through a lock (fault_vesk.cpp),
// since an append is no single step on Windows:
//   record
//   arg <text>                 one line per argument, in order
//   set <NAME> <text>          or: unset <NAME>
//   listed                     only when a listing follows
//   dir <path>                 relative to HOME, '/' between components
//   file <path> <bytes>
//   end
// Texts are escaped so that they hold no blank and no line break.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv::faults {

// The variables each record holds, set or not.
inline constexpr auto recorded_variables =
    std::to_array<std::string_view>({"HOME", "USERPROFILE", "PLIM_HOME", "PATH", "VESK_SESSION_ID"});

struct HomeEntry {
    std::string path;  // relative to the home, '/' between components
    bool is_directory = false;
    std::string bytes;  // a file's content; empty for a directory

    bool operator==(const HomeEntry&) const = default;
};

struct InvocationRecord {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>, std::less<>> env;
    std::optional<std::vector<HomeEntry>> home_listing;  // sorted by path
};

// Escaping of one text: "\\", "\s" (blank), "\n" and "\xHH" for the other
// control bytes; every other byte stands for itself.
std::string escape(std::string_view text);
std::string unescape(std::string_view text);  // throws std::runtime_error on a bad escape

std::string encode(const InvocationRecord& record);
// Every record of a record file, in file order. Throws std::runtime_error
// when the text is not a sequence of whole records.
std::vector<InvocationRecord> decode_records(std::string_view text);

// Every entry below `home`, sorted by path. Throws std::filesystem::filesystem_error.
std::vector<HomeEntry> list_home(const std::filesystem::path& home);

// Whether the record file holds a record whose HOME is `home`.
bool home_is_recorded(const std::filesystem::path& record_file, std::string_view home);

// Appends one record in a single write. Processes that may append at the
// same time must hold a common lock while they do. Throws std::runtime_error.
void append_record(const std::filesystem::path& record_file, const InvocationRecord& record);

}  // namespace nv::faults
