#include "vesk/atomic_file.hpp"

#include "common/utf8_path.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace vesk {

using nv::common::path_from_utf8;
using nv::common::utf8_of;

namespace fs = std::filesystem;

namespace {

std::string random_hex() {
    std::random_device source;
    const std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// An unfinished write is named ".<target>.<pid>-<start>-<random>.tmp": the
// writer's process id and start time name it for good, so that a later
// command can tell whether it still writes.
constexpr std::string_view temporary_suffix = ".tmp";

std::string writer_part() {
    const long long pid = nv::platform::current_process_id();
    static const unsigned long long start = nv::platform::process_start_time(pid).value_or(0);
    return std::to_string(pid) + "-" + std::to_string(start) + "-";
}

// Whether the writer named in a temporary file's name has ended; false for
// a name that names no writer (or one whose start is unknown).
bool writer_has_ended(std::string_view name) {
    if (!name.ends_with(temporary_suffix)) return false;
    name.remove_suffix(temporary_suffix.size());
    const std::size_t random_at = name.rfind('-');
    if (random_at == std::string_view::npos) return false;
    const std::string_view head = name.substr(0, random_at);  // ".<target>.<pid>-<start>"
    const std::size_t start_at = head.rfind('-');
    const std::size_t pid_at = head.rfind('.', start_at);
    if (start_at == std::string_view::npos || pid_at == std::string_view::npos) return false;
    long long pid = 0;
    unsigned long long start = 0;
    const char* const pid_end = head.data() + start_at;
    const char* const start_end = head.data() + head.size();
    const auto [after_pid, pid_error] = std::from_chars(head.data() + pid_at + 1, pid_end, pid);
    const auto [after_start, start_error] = std::from_chars(pid_end + 1, start_end, start);
    if (pid_error != std::errc{} || after_pid != pid_end || start_error != std::errc{} || after_start != start_end)
        return false;
    return start != 0 && !nv::platform::process_still_runs(pid, start);
}

// Where a new version of `target` is written before it is renamed into place.
fs::path temporary_for(const fs::path& target) {
    return target.parent_path() /
           path_from_utf8("." + utf8_of(target.filename()) + "." + writer_part() + random_hex() +
                          std::string(temporary_suffix));
}

// The new version's content, on disk under its temporary name; nothing is
// left when that fails.
void write_temporary(const fs::path& temporary, std::string_view bytes) {
    try {
        nv::platform::write_new_file_durably(temporary, bytes);
    } catch (...) {
        nv::platform::remove_file(temporary);
        throw;
    }
}

// Flushes the folder that a new name went into; its error, if any (see
// write_file_atomically for why that is no failure).
std::error_code flush_folder_of(const fs::path& target) {
    try {
        nv::platform::sync_folder(target.parent_path());
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

}  // namespace

void remove_abandoned_writes(const fs::path& folder, const std::vector<fs::path>& names) {
    for (const fs::path& name : names) {
        if (!is_temporary_name(name) || !writer_has_ended(utf8_of(name.filename()))) continue;
        nv::platform::remove_file_once(folder / name.filename());
    }
}

void write_file_atomically_unflushed(const fs::path& target, std::string_view bytes) {
    const fs::path temporary = temporary_for(target);
    write_temporary(temporary, bytes);
    try {
        // Waits out a reader or a scanner that has the old file open for a
        // moment (Windows), and reports the system's own error if it must
        // give up.
        nv::platform::replace_file(temporary, target);
    } catch (...) {
        nv::platform::remove_file(temporary);
        throw;
    }
}

std::error_code write_file_atomically(const fs::path& target, std::string_view bytes) {
    write_file_atomically_unflushed(target, bytes);
    // The new name is on disk only once its folder is.
    return flush_folder_of(target);
}

PreparedReplacement::PreparedReplacement(const fs::path& target, std::string_view bytes)
    : target_(target), temporary_(temporary_for(target)) {
    write_temporary(temporary_, bytes);
}

PreparedReplacement::~PreparedReplacement() {
    if (!in_place_) nv::platform::remove_file_once(temporary_);
}

std::error_code PreparedReplacement::put_in_place() {
    nv::platform::replace_file(temporary_, target_);
    in_place_ = true;
    return flush_folder_of(target_);
}

std::string read_whole_file(const fs::path& path, std::size_t size_limit) {
    // Never held in a way that would stop a writer from renaming a new
    // version over it, or a poll from removing a message it handed out.
    return nv::platform::read_file_shared(path, size_limit);
}

std::string time_ordered_unique_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    char stamp[21];
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(nanoseconds));
    return std::string(stamp) + "-" + random_hex();
}

bool is_temporary_name(const fs::path& name) {
    const std::string text = utf8_of(name.filename());
    return !text.empty() && text.front() == '.';
}

}  // namespace vesk
