// The clean-up list, the same everywhere.
#include "platform/run_cleanup.hpp"

#include "platform/file_ops.hpp"
#include "platform/interrupt.hpp"
#include "platform/run_cleanup_native.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace nv::platform {

namespace {

struct Entry {
    bool is_child = false;
    std::intptr_t native = -1;  // a child's pid or handle
    bool handed_over = false;   // the list closes the child's handle
    std::filesystem::path directory;
};

struct CleanupList {
    std::mutex lock;
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t next_id = 1;
};

// Never destroyed: threads the runner left behind may still start or reap
// children while the process exits.
CleanupList& cleanup_list() {
    static CleanupList* list = new CleanupList;
    return *list;
}

// What the clean-up at the end may take in all, well inside the 5 s a
// Windows program gets after its console window is closed.
constexpr auto clean_up_budget = std::chrono::milliseconds(2500);

// Handed-over children that have ended need neither stopping nor their handle.
void forget_ended_children(CleanupList& list) {
    std::erase_if(list.entries, [](const auto& item) {
        const Entry& entry = item.second;
        if (!entry.is_child || !entry.handed_over || !native::child_has_ended(entry.native)) return false;
        native::close_child(entry.native);
        return true;
    });
}

}  // namespace

CleanupTicket& CleanupTicket::operator=(CleanupTicket&& other) noexcept {
    if (this != &other) {
        release();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void CleanupTicket::release(const std::function<void()>& then) noexcept {
    if (id_ == 0 && !then) return;
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    if (id_ != 0) list.entries.erase(id_);
    id_ = 0;
    if (then) {
        try {
            then();
        } catch (...) {
        }
    }
}

void CleanupTicket::hand_over_child() noexcept {
    if (id_ == 0) return;
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    if (auto entry = list.entries.find(id_); entry != list.entries.end()) entry->second.handed_over = true;
    id_ = 0;
}

void CleanupTicket::hand_over_directory() noexcept { id_ = 0; }

// Both registrations make the entry before the child or directory exists:
// once it does, nothing may fail (memory the system refuses) and leave it
// off the list, where no clean-up would ever find it.
CleanupTicket register_child(const std::function<std::intptr_t()>& start) {
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    forget_ended_children(list);
    const std::uint64_t id = list.next_id++;
    // A child's entry only once there is a child: never one without a pid.
    const auto entry = list.entries.emplace(id, Entry{}).first;
    try {
        entry->second.native = start();
        entry->second.is_child = true;
    } catch (...) {
        list.entries.erase(entry);
        throw;
    }
    return CleanupTicket(id);
}

CleanupTicket register_directory(const std::filesystem::path& path, const std::function<bool()>& create) {
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    const std::uint64_t id = list.next_id++;
    const auto entry = list.entries.emplace(id, Entry{false, -1, false, path}).first;
    bool created = false;
    try {
        created = create();
    } catch (...) {
        list.entries.erase(entry);
        throw;
    }
    if (!created) {
        list.entries.erase(entry);
        return CleanupTicket();
    }
    return CleanupTicket(id);
}

std::vector<LeftBehind> clean_up_run() noexcept {
    static std::atomic<bool> begun{false};
    // The list stays locked once this has run; a second caller would wait
    // for the lock for ever, so it waits for the end right away.
    if (begun.exchange(true)) wait_for_interrupted_end();
    // One deadline for all of it: a closed console gives a Windows program
    // about 5 s in all. What is left when it has passed is swept by the
    // next run (remove_stale_temp_dirs, tempdir.hpp).
    const auto give_up = std::chrono::steady_clock::now() + clean_up_budget;
    CleanupList& list = cleanup_list();
    list.lock.lock();  // never unlocked: nothing may start or slip off the list any more
    // Children first: a child that still runs may still write into a directory.
    native::stop_all_children();
    for (const auto& [id, entry] : list.entries) {
        if (entry.is_child) native::stop_child(entry.native);
    }
    for (const auto& [id, entry] : list.entries) {
        if (entry.is_child) native::await_stopped_child(entry.native, give_up);
    }
    std::vector<LeftBehind> left;
    for (const auto& [id, entry] : list.entries) {
        if (entry.is_child) continue;
        std::error_code error = std::chrono::steady_clock::now() < give_up ? remove_tree(entry.directory, give_up)
                                                                           : std::make_error_code(std::errc::timed_out);
        if (!error) continue;
        std::error_code ignored;
        if (error == std::errc::timed_out &&
            !std::filesystem::exists(std::filesystem::symlink_status(entry.directory, ignored)))
            continue;  // a home removed at its test's end costs no time
        try {
            left.push_back({entry.directory, error});
        } catch (const std::bad_alloc&) {
        }
    }
    return left;
}

}  // namespace nv::platform
