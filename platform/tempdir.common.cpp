#include "platform/tempdir.hpp"

#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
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

// Whether the 16 characters at `digits` are all lower-case hex digits,
// eight at a time: every name of our form in a shared folder (a neighbour
// may plant tens of thousands) gets this look while the listing goes. For a
// byte b below 0x80, b + c reaches 0x80 exactly when b >= 0x80 - c, and
// never carries into the next byte, so one addition judges eight bytes.
bool are_random_digits(const char* digits) {
    constexpr std::uint64_t top_bits = 0x8080808080808080ULL;
    for (std::size_t half = 0; half < random_digits; half += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, digits + half, sizeof bytes);
        if ((bytes & top_bits) != 0) return false;                   // not ASCII
        const std::uint64_t from_0 = bytes + 0x5050505050505050ULL;  // b >= '0'
        const std::uint64_t past_9 = bytes + 0x4646464646464646ULL;  // b > '9'
        const std::uint64_t from_a = bytes + 0x1f1f1f1f1f1f1f1fULL;  // b >= 'a'
        const std::uint64_t past_f = bytes + 0x1919191919191919ULL;  // b > 'f'
        if ((((from_0 & ~past_9) | (from_a & ~past_f)) & top_bits) != top_bits) return false;
    }
    return true;
}

// Whether a home's name has our beginning and random end: what maker_of
// asks first, and all that most names in a shared folder get.
bool may_be_ours(std::string_view name) {
    return name.size() > random_digits + 1 && name[name.size() - random_digits - 1] == '-' &&
           has_our_prefix(name) && are_random_digits(name.data() + name.size() - random_digits);
}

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
    if (!may_be_ours(name)) return std::nullopt;
    name.remove_suffix(random_digits + 1);
    if (!take_number<unsigned long long>(name)) return std::nullopt;  // the counter
    const auto start = take_number<unsigned long long>(name);
    const auto pid = take_number<long long>(name, false);
    if (!start || !pid || *start == 0) return std::nullopt;
    return Maker{*pid, *start};
}

// What pairs a home with its mark: a 64-bit key of the home's name, eight
// bytes at a time (a name that may be ours is longer than eight), cheaper
// than hashing it byte by byte. Each step is one-to-one, so two names of
// one length that differ in a single word taken get different keys. Not
// keyed: a clash, planted or not, can only make an entry look kept (see
// OurEntries), as planting its mark beside it would.
std::uint64_t home_key(std::string_view home) {
    constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ULL;
    std::uint64_t key = 0x243f6a8885a308d3ULL ^ home.size();
    const auto take = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, home.data() + at, sizeof word);
        key = (key ^ word) * odd;
        key ^= key >> 32;
    };
    std::size_t at = 0;
    for (; at + 8 <= home.size(); at += 8) take(at);
    if (at < home.size()) take(home.size() - 8);  // the last eight, overlapping
    key *= 0xff51afd7ed558ccdULL;
    return key ^ (key >> 33);
}

// Our entries of one listing, in the order listed, paired only once the
// listing is done: a sweep pairs tens of thousands of names a neighbour may
// have planted, and what bounds its cost is memory, first touched (a page
// fault per page) and looked up at random (a cache miss per probe of a
// table larger than the cache, which the system's own listing keeps
// evicting). So while the listing goes each entry is only written down, at
// the end of a block that is never moved: its home's key, its kind, and its
// home's name less what it shares with the previous entry's (names of one
// run share all but their last parts, a home and its mark all of it). The
// table that pairs them is sized from their number, and used after
// the listing, in a tight loop.
class OurEntries {
public:
    // Takes a home's name (a mark's name less ".kept"); it need not outlive
    // the call.
    void add(std::string_view home, bool mark) {
        const std::size_t shared = shared_length(home, previous_);
        const std::size_t rest = home.size() - shared;
        if (header_size + rest > block_size) throw std::length_error("a name longer than any file system's");
        if (blocks_.empty() || blocks_.back().used + header_size + rest > block_size)
            blocks_.push_back({std::make_unique_for_overwrite<char[]>(block_size), 0});
        Block& block = blocks_.back();
        char* record = block.bytes.get() + block.used;
        const std::uint64_t key = home_key(home);
        std::memcpy(record, &key, sizeof key);
        record[kind_at] = static_cast<char>(mark ? mark_seen : home_seen);
        record[shared_at] = static_cast<char>(shared);
        const auto rest_length = static_cast<std::uint16_t>(rest);
        std::memcpy(record + rest_length_at, &rest_length, sizeof rest_length);
        std::memcpy(record + header_size, home.data() + shared, rest);
        block.used += header_size + rest;
        previous_.assign(home);
        ++(mark ? marks_ : homes_);
    }

    // Pairs the entries and calls `visit` with the home's name of each entry
    // whose pair did not come, and whether it is a mark. Of entries whose
    // homes' keys clash, only the first listed is visited, and only if no
    // entry of the other kind shares its key: a clash leaves entries as
    // they are, never makes one go.
    template <class Visit>
    void for_each_unpaired(Visit&& visit) {
        Slots slots(std::max(homes_, marks_));
        for_each_record([&](char* record) {
            // Without a branch: whether a key is new is a toss-up.
            const bool added = slots.add(key_of(record), record[kind_at] & kinds);
            record[kind_at] = static_cast<char>(record[kind_at] | (added * first_of_key));
            return true;
        });
        // The names are read back only as far as the last key left
        // unpaired: not at all in a folder where every home is kept.
        std::size_t unpaired = slots.keys() - slots.paired();
        std::string home;
        for_each_record([&](char* record) {
            if (unpaired == 0) return false;
            std::uint16_t rest;
            std::memcpy(&rest, record + rest_length_at, sizeof rest);
            home.resize(static_cast<unsigned char>(record[shared_at]));
            home.append(record + header_size, rest);
            const auto kind = static_cast<unsigned char>(record[kind_at]);
            if ((kind & first_of_key) != 0 && slots.kinds_of(key_of(record)) != kinds) {
                --unpaired;
                visit(std::string_view(home), (kind & mark_seen) != 0);
            }
            return true;
        });
    }

private:
    static constexpr unsigned char home_seen = 1;
    static constexpr unsigned char mark_seen = 2;
    static constexpr unsigned char kinds = home_seen | mark_seen;
    static constexpr unsigned char first_of_key = 4;
    // A record: its home's key (8 bytes), kind, how much of the previous
    // home's name it shares (at most max_shared), the length of the rest (2
    // bytes), the rest.
    static constexpr std::size_t kind_at = 8;
    static constexpr std::size_t shared_at = 9;
    static constexpr std::size_t rest_length_at = 10;
    static constexpr std::size_t header_size = 12;
    static constexpr std::size_t max_shared = 255;
    static constexpr std::size_t block_size = std::size_t{1} << 16;  // far more than a name (NAME_MAX)

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used;
    };

    // The kinds seen of each key, in one table of open addressing: a slot
    // holds a key less its two lowest bits, and there the kinds (so it is
    // never 0 once taken). Sized once for the fewest keys the entries can
    // have, as many as their homes or their marks (a folder of pairs leaves
    // it at most three quarters full), it doubles at most once more, when
    // few pair. It comes zeroed from the system (calloc) rather than
    // written.
    class Slots {
    public:
        explicit Slots(std::size_t keys) {
            while (4 * keys > 3 * size_) size_ *= 2;
            table_ = zeroed(size_);
        }
        // Adds a kind to a key's slot; whether the key is new.
        bool add(std::uint64_t key, unsigned kind) {
            if (4 * (used_ + 1) > 3 * size_) grow();
            std::uint64_t& slot = table_[find(key)];
            const bool added = slot == 0;
            used_ += added;
            const bool was_paired = (slot & kinds) == kinds;
            slot |= (key & ~std::uint64_t{kinds}) | kind;
            paired_ += !was_paired && (slot & kinds) == kinds;
            return added;
        }
        unsigned kinds_of(std::uint64_t key) const { return static_cast<unsigned>(table_[find(key)] & kinds); }
        std::size_t keys() const { return used_; }
        std::size_t paired() const { return paired_; }  // keys seen of both kinds

    private:
        struct Free {
            void operator()(std::uint64_t* table) const noexcept { std::free(table); }
        };
        using Table = std::unique_ptr<std::uint64_t[], Free>;
        static Table zeroed(std::size_t size) {
            Table table(static_cast<std::uint64_t*>(std::calloc(size, sizeof(std::uint64_t))));
            if (!table) throw std::bad_alloc();
            return table;
        }
        // The key's slot, or the free slot where it belongs.
        std::size_t find(std::uint64_t key) const {
            key &= ~std::uint64_t{kinds};
            std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) & (size_ - 1);
            while (table_[at] != 0 && (table_[at] & ~std::uint64_t{kinds}) != key) at = (at + 1) & (size_ - 1);
            return at;
        }
        void grow() {
            Table old = std::exchange(table_, zeroed(2 * size_));
            const std::size_t old_size = std::exchange(size_, 2 * size_);
            for (std::size_t at = 0; at < old_size; ++at) {
                if (old[at] != 0) table_[find(old[at])] = old[at];
            }
        }

        std::size_t size_ = 64;
        std::size_t used_ = 0;
        std::size_t paired_ = 0;
        Table table_;
    };

    static std::uint64_t key_of(const char* record) {
        std::uint64_t key;
        std::memcpy(&key, record, sizeof key);
        return key;
    }

    // How much of `name` (at most max_shared) is the beginning of
    // `previous`, eight bytes at a time.
    static std::size_t shared_length(std::string_view name, std::string_view previous) {
        const std::size_t most = std::min({name.size(), previous.size(), max_shared});
        std::size_t shared = 0;
        for (; shared + 8 <= most; shared += 8) {
            std::uint64_t ours, theirs;
            std::memcpy(&ours, name.data() + shared, sizeof ours);
            std::memcpy(&theirs, previous.data() + shared, sizeof theirs);
            if (const std::uint64_t differ = ours ^ theirs; differ != 0) {
                const int same_bits =
                    std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
                return shared + static_cast<std::size_t>(same_bits / 8);
            }
        }
        while (shared < most && name[shared] == previous[shared]) ++shared;
        return shared;
    }

    // Calls `each` with every record in order, until it returns false.
    template <class Each>
    void for_each_record(Each&& each) {
        for (Block& block : blocks_) {
            for (std::size_t at = 0; at < block.used;) {
                std::uint16_t rest;
                std::memcpy(&rest, block.bytes.get() + at + rest_length_at, sizeof rest);
                if (!each(block.bytes.get() + at)) return;
                at += header_size + rest;
            }
        }
    }

    std::vector<Block> blocks_;
    std::size_t homes_ = 0;
    std::size_t marks_ = 0;
    std::string previous_;  // the last home's name, which the next may share
};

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
        // looked at once as the listing goes, and only ours are written
        // down. A neighbour can plant any number of names of our form; they
        // cost a key and a few bytes each, and nothing of them is looked at
        // on disk unless it is to be removed.
        OurEntries ours;
        visit_entry_names(folder, [&](std::string_view name) {
            // Only a glance at each name here; the whole of it is read only
            // for the few entries left unpaired. A name that passes the
            // glance and not the reading pairs only with its own home or
            // mark, which fail the reading too: they stay, as they would.
            const bool mark = name.ends_with(kept_mark);
            const std::string_view home = mark ? name.substr(0, name.size() - kept_mark.size()) : name;
            if (may_be_ours(home)) ours.add(home, mark);
        });
        std::unordered_map<Maker, bool, MakerHash> runs;  // whether each maker still runs
        const auto has_ended = [&](const Maker& maker) {
            auto [at, added] = runs.try_emplace(maker, false);
            if (added) at->second = process_still_runs(maker.pid, maker.start);
            return !at->second;
        };
        // A kept directory stays, and its mark with it; a mark goes once
        // its directory has gone.
        ours.for_each_unpaired([&](std::string_view home, bool mark) {
            const auto maker = maker_of(home);
            if (!maker || !has_ended(*maker)) return;
            std::filesystem::path path = folder / home;  // ours are plain ASCII
            if (mark) path += kept_mark;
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
