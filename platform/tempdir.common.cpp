#include "platform/tempdir.hpp"

#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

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
    bool operator==(const Maker&) const = default;
};

struct MakerHash {
    std::size_t operator()(const Maker& maker) const noexcept {
        return std::hash<unsigned long long>{}(static_cast<unsigned long long>(maker.pid) * 0x9e3779b97f4a7c15ULL ^
                                               maker.start);
    }
};

bool has_our_prefix(std::string_view name) {
    return std::ranges::any_of(temp_name_prefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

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
    if (!has_our_prefix(name) || name.size() <= random_digits + 1) return std::nullopt;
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

// Our entries of one listing, by the name of their home (a mark's name less
// ".kept"), in one table of open addressing: a sweep pairs tens of
// thousands of names a neighbour may have planted, and a node per name
// (std::unordered_map), or a name kept for every entry, would cost more
// than listing them. A home and its mark meet in one slot; only the first
// of the two seen keeps its name (the only one that may be removed, if the
// other never comes), so a kept pair costs a slot and one name. What
// bounds the cost is the memory first touched (a page fault per page), so
// the table comes zeroed from the system (calloc) rather than written, and
// names go into blocks that are never moved or copied.
class HomeTable {
public:
    // Takes one name of ours; the name need not outlive the call.
    void add(std::string_view name, std::string_view home, bool mark) {
        if (4 * (used_ + 1) > 3 * size_) grow();
        const std::uint64_t key = std::hash<std::string_view>{}(home) | 1;
        std::size_t at = slot_of(key);
        while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & (size_ - 1);
        Entry& slot = slots_[at];
        // A clash of hashes can only make an entry look kept, so it stays.
        if (slot.key == 0) {
            slot = {key, keep_name(name), static_cast<std::uint16_t>(name.size()), 0};
            ++used_;
        }
        slot.seen |= mark ? mark_seen : home_seen;
    }

    // Calls `visit` with the name of each entry whose pair did not come, and
    // whether it is a mark.
    template <class Visit>
    void for_each_unpaired(Visit&& visit) const {
        for (std::size_t at = 0; at < size_; ++at) {
            const Entry& slot = slots_[at];
            if (slot.key != 0 && slot.seen != (home_seen | mark_seen))
                visit(std::string_view(blocks_[slot.name_at >> block_bits].get() + (slot.name_at & (block_size - 1)),
                                       slot.name_length),
                      (slot.seen & mark_seen) != 0);
        }
    }

private:
    struct Entry {
        std::uint64_t key;  // hash of the home's name; 0: a free slot
        std::uint32_t name_at;  // of the first name seen: block << block_bits | offset
        std::uint16_t name_length;
        std::uint8_t seen;  // home_seen | mark_seen
    };
    static constexpr std::uint8_t home_seen = 1;
    static constexpr std::uint8_t mark_seen = 2;
    static constexpr unsigned block_bits = 16;
    static constexpr std::size_t block_size = std::size_t{1} << block_bits;  // far more than a name (NAME_MAX)
    struct Free {
        void operator()(Entry* table) const noexcept { std::free(table); }
    };

    std::size_t slot_of(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) & (size_ - 1);
    }
    void grow() {
        std::size_t size = std::max<std::size_t>(64, 2 * size_);
        std::unique_ptr<Entry[], Free> table(static_cast<Entry*>(std::calloc(size, sizeof(Entry))));
        if (!table) throw std::bad_alloc();
        std::swap(table, slots_);
        std::swap(size, size_);
        for (std::size_t at = 0; at < size; ++at) {
            const Entry& entry = table[at];
            if (entry.key == 0) continue;
            std::size_t to = slot_of(entry.key);
            while (slots_[to].key != 0) to = (to + 1) & (size_ - 1);
            slots_[to] = entry;
        }
    }
    std::uint32_t keep_name(std::string_view name) {
        if (name.size() > block_size) throw std::length_error("a name longer than any file system's");
        if (blocks_.empty() || block_used_ + name.size() > block_size) {
            if (blocks_.size() >> (32 - block_bits) != 0) throw std::length_error("more names than name_at can hold");
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
            block_used_ = 0;
        }
        std::memcpy(blocks_.back().get() + block_used_, name.data(), name.size());
        const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) << block_bits | block_used_);
        block_used_ += name.size();
        return at;
    }

    std::unique_ptr<Entry[], Free> slots_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0;
};

// Whether a home's name has our beginning and random end: what maker_of
// asks first, and all that most names in a shared folder get.
bool may_be_ours(std::string_view name) {
    if (!has_our_prefix(name) || name.size() <= random_digits + 1 || name[name.size() - random_digits - 1] != '-')
        return false;
    return std::ranges::all_of(name.substr(name.size() - random_digits), is_hex_digit);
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

std::filesystem::path TempDir::keep(std::error_code& mark_error) noexcept {
    mark_error.clear();
    if (!path_.empty()) {
        try {
            std::filesystem::path mark = path_;
            mark += kept_mark;
            create_mark_file(mark, mark_error);
        } catch (const std::bad_alloc&) {
            mark_error = std::make_error_code(std::errc::not_enough_memory);
        }
    }
    return std::exchange(path_, {});
}

std::vector<std::filesystem::path> remove_stale_temp_dirs(const std::filesystem::path& folder) noexcept {
    std::vector<std::filesystem::path> removed;
    try {
        // One deadline for the whole sweep: a folder of ours that someone
        // keeps writing into costs this much at most, however many there are.
        const auto give_up = std::chrono::steady_clock::now() + file_hold_patience;
        // Most names in a shared temp folder are none of ours: each is
        // looked at once as the listing goes, and only ours are kept. A
        // neighbour can plant any number of names of our form; they cost a
        // hash each, and nothing of them is looked at on disk unless it is
        // to be removed.
        HomeTable ours;
        visit_entry_names(folder, [&](std::string_view name) {
            // Only a glance at each name here; the whole of it is read only
            // for the few entries left unpaired. A name that passes the
            // glance and not the reading pairs only with its own home or
            // mark, which fail the reading too: they stay, as they would.
            const bool mark = name.ends_with(kept_mark);
            const std::string_view home = mark ? name.substr(0, name.size() - kept_mark.size()) : name;
            if (may_be_ours(home)) ours.add(name, home, mark);
        });
        std::unordered_map<Maker, bool, MakerHash> runs;  // whether each maker still runs
        const auto has_ended = [&](const Maker& maker) {
            auto [at, added] = runs.try_emplace(maker, false);
            if (added) at->second = process_still_runs(maker.pid, maker.start);
            return !at->second;
        };
        // A kept directory stays, and its mark with it; a mark goes once
        // its directory has gone.
        ours.for_each_unpaired([&](std::string_view name, bool mark) {
            const auto maker = maker_of_entry(name);
            if (!maker || !has_ended(*maker)) return;
            const std::filesystem::path path = folder / name;  // ours are plain ASCII
            if (!remove_tree(path, give_up, mark ? TreeTop::own_file : TreeTop::own_folder)) removed.push_back(path);
        });
    } catch (...) {
        // Out of memory: what is left stays for the next run.
    }
    return removed;
}

void TempDir::remove() noexcept {
    if (path_.empty()) return;
    // Whatever stays is removed again at the run's end (see below), and
    // named then if it still stays.
    remove_tree(path_);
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
    if (!has_our_prefix(prefix))
        throw std::invalid_argument("a temporary directory's name must begin with one of temp_name_prefixes");
    const std::filesystem::path base = system_temp_directory();
    // The name is unique by construction; create_directory failing with
    // "exists" would mean a clash, so try again with a fresh random part.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path candidate = base / (name_start(prefix) + unique_suffix());
        std::error_code error;
        CleanupTicket ticket =
            register_directory(candidate, [&] { return create_private_directory(candidate, error); });
        if (ticket.registered()) {
            // Moved, not copied: a copy refused memory here would drop the ticket
            // and leave the new folder behind unregistered.
            TempDir dir(std::move(candidate));
            dir.ticket_ = std::move(ticket);
            return dir;
        }
        if (error != std::errc::file_exists || attempt >= 16)
            throw std::filesystem::filesystem_error("cannot create temporary directory", candidate, error);
    }
}

}  // namespace nv::platform
