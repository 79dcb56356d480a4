#include "platform/tempdir.hpp"

#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <algorithm>
#include <string_view>
#include <system_error>

namespace nv::platform {

namespace {

// A TempDir's name is "<prefix><pid>-<start>-<counter>-<16 hex digits>":
// the process id and start time name the run that made it for good (an id
// alone is reused), so a later run can tell whether its maker still runs. A
// start of 0 (unknown) is never judged. The record is in the name, outside
// the directory, where no program pointed at it sees it.
constexpr std::size_t random_digits = 16;
constexpr std::string_view kept_mark = ".kept";

struct Maker {
    long long pid = 0;
    unsigned long long start = 0;
    auto operator<=>(const Maker&) const = default;
};

unsigned long long own_start_time() {
    static const unsigned long long start = process_start_time(current_process_id()).value_or(0);
    return start;
}

std::string unique_suffix() {
    static std::atomic<unsigned long long> counter{0};
    std::random_device entropy;
    std::uniform_int_distribution<unsigned long long> pick;
    char random_part[random_digits + 1];
    std::snprintf(random_part, sizeof random_part, "%016llx", pick(entropy));
    return std::to_string(current_process_id()) + "-" + std::to_string(own_start_time()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + random_part;
}

// A prefix that ends in a digit would run into the process id.
std::string name_start(std::string_view prefix) {
    std::string start(prefix);
    if (!start.empty() && start.back() >= '0' && start.back() <= '9') start += '-';
    return start;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Takes "-<digits>" off the end of `name` and returns the number; nothing
// when the name does not end that way.
template <class Number>
std::optional<Number> take_number(std::string_view& name, bool dash_before = true) {
    std::size_t begin = name.size();
    while (begin > 0 && is_digit(name[begin - 1])) --begin;
    if (begin == name.size()) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(name.data() + begin, name.data() + name.size(), value);
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    name = name.substr(0, begin);
    if (dash_before) {
        if (name.empty() || name.back() != '-') return std::nullopt;
        name.remove_suffix(1);
    }
    return value;
}

// Who made a TempDir, from its name; nothing for a name not of that form.
std::optional<Maker> maker_of(std::string_view name) {
    if (name.size() <= random_digits + 1) return std::nullopt;
    for (char c : name.substr(name.size() - random_digits)) {
        if (!is_hex_digit(c)) return std::nullopt;
    }
    name.remove_suffix(random_digits);
    if (name.back() != '-') return std::nullopt;
    name.remove_suffix(1);
    if (!take_number<unsigned long long>(name)) return std::nullopt;  // the counter
    const auto start = take_number<unsigned long long>(name);
    const auto pid = take_number<long long>(name, false);
    if (!start || !pid || *start == 0) return std::nullopt;
    return Maker{*pid, *start};
}

// Who made a TempDir or its kept mark, from the entry's name.
std::optional<Maker> maker_of_entry(std::string_view name) {
    if (name.ends_with(kept_mark)) name.remove_suffix(kept_mark.size());
    return maker_of(name);
}

}  // namespace

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        ticket_ = std::move(other.ticket_);
        other.path_.clear();
    }
    return *this;
}

void remove_directory_tree(const std::filesystem::path& path) noexcept {
    // Read-only entries, links and junctions (removed themselves, never
    // what they point to) and files that someone holds open for a moment
    // are remove_tree's business; whatever still stays is left behind.
    remove_tree(path);
}

void remove_directory_tree(const std::filesystem::path& path, std::chrono::steady_clock::time_point give_up) noexcept {
    remove_tree(path, give_up);
}

std::filesystem::path TempDir::keep() noexcept {
    if (!path_.empty()) {
        try {
            std::filesystem::path mark = path_;
            mark += kept_mark;
            std::ofstream{mark};  // best effort: without it the next run may remove the home
        } catch (...) {
        }
    }
    return std::exchange(path_, {});
}

std::vector<std::filesystem::path> remove_stale_temp_dirs(const std::filesystem::path& folder) noexcept {
    std::vector<std::filesystem::path> removed;
    try {
        // Most names in a shared temp folder are none of ours: each is
        // looked at once as the listing goes, and only ours are kept.
        struct Ours {
            std::string name;
            Maker maker;
        };
        std::vector<Ours> dirs;
        std::vector<Ours> marks;
        const auto ours = [](std::string_view name) { return maker_of_entry(name).has_value(); };
        for (std::string& name : entry_names(folder, ours)) {
            const Maker maker = *maker_of_entry(name);
            (name.ends_with(kept_mark) ? marks : dirs).push_back({std::move(name), maker});
        }
        const auto listed = [](const std::vector<Ours>& among, std::string_view name) {
            return std::ranges::any_of(among, [&](const Ours& entry) { return entry.name == name; });
        };
        std::map<Maker, bool> runs;  // whether each maker still runs
        const auto has_ended = [&](const Maker& maker) {
            auto [at, added] = runs.try_emplace(maker, false);
            if (added) at->second = process_still_runs(maker.pid, maker.start);
            return !at->second;
        };
        const auto remove = [&](const std::string& name) {
            const std::filesystem::path path = folder / name;  // ours are plain ASCII
            if (!remove_tree(path)) removed.push_back(path);
        };
        // A kept directory stays; its mark goes once the directory has gone.
        for (const Ours& dir : dirs) {
            if (has_ended(dir.maker) && !listed(marks, dir.name + std::string(kept_mark))) remove(dir.name);
        }
        for (const Ours& mark : marks) {
            const std::string_view dir_name = std::string_view(mark.name).substr(0, mark.name.size() - kept_mark.size());
            if (has_ended(mark.maker) && !listed(dirs, dir_name)) remove(mark.name);
        }
    } catch (...) {
        // Out of memory: what is left stays for the next run.
    }
    return removed;
}

void TempDir::remove() noexcept {
    if (path_.empty()) return;
    remove_directory_tree(path_);
    // Still on the clean-up list afterwards: a child that was let go (a
    // failed test's poll, which goes on by itself) may write into the
    // directory after this removal, making its folders again or keeping
    // one from going. The clean-up at the run's end stops such children
    // first and then removes the directory once more; for one that is
    // gone by then that costs one look.
    ticket_.hand_over_directory();
    path_.clear();
}

TempDir TempDir::create(std::string_view prefix) {
    const std::filesystem::path base = system_temp_directory();
    // The name is unique by construction; create_directory failing with
    // "exists" would mean a clash, so try again with a fresh random part.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path candidate = base / (name_start(prefix) + unique_suffix());
        std::error_code error;
        CleanupTicket ticket =
            register_directory(candidate, [&] { return create_private_directory(candidate, error); });
        if (ticket.registered()) {
            TempDir dir(candidate);
            dir.ticket_ = std::move(ticket);
            return dir;
        }
        if (error != std::errc::file_exists || attempt >= 16)
            throw std::filesystem::filesystem_error("cannot create temporary directory", candidate, error);
    }
}

}  // namespace nv::platform
