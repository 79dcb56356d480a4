// The clean-up list and the interrupt flag, the same everywhere.
#include "platform/interrupt.hpp"

#include "common/deadline.hpp"
#include "platform/interrupt_native.hpp"
#include "platform/tempdir.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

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

std::atomic<bool> interrupt_seen{false};
std::atomic<bool> taking_interrupts{false};

// How long a child's interrupted end waits for the run's own interrupt: the
// signal reached both at once, our interrupt thread only has to wake up.
constexpr auto shared_interrupt_window = std::chrono::seconds(2);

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

CleanupTicket register_child(const std::function<std::intptr_t()>& start) {
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    forget_ended_children(list);
    const std::intptr_t native_child = start();
    const std::uint64_t id = list.next_id++;
    list.entries.emplace(id, Entry{true, native_child, false, {}});
    return CleanupTicket(id);
}

CleanupTicket register_directory(const std::filesystem::path& path, const std::function<bool()>& create) {
    CleanupList& list = cleanup_list();
    std::lock_guard guard(list.lock);
    if (!create()) return CleanupTicket();
    const std::uint64_t id = list.next_id++;
    list.entries.emplace(id, Entry{false, -1, false, path});
    return CleanupTicket(id);
}

void clean_up_run() noexcept {
    static std::atomic<bool> begun{false};
    // The list stays locked once this has run; a second caller would wait
    // for the lock for ever, so it waits for the end right away.
    if (begun.exchange(true)) wait_for_interrupted_end();
    // One deadline for all of it: a closed console gives a Windows program
    // about 5 s in all. What is left when it has passed is swept by the
    // next run (stale_homes.hpp).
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
    for (const auto& [id, entry] : list.entries) {
        if (entry.is_child || std::chrono::steady_clock::now() >= give_up) continue;
        remove_directory_tree(entry.directory, give_up);
    }
}

bool interrupted() noexcept { return interrupt_seen.load(); }

void settle_interrupted_child(const std::optional<int>& code, int signal) {
    if (!taking_interrupts.load() || !ended_as_interrupted(code, signal)) return;
    if (common::wait_until(interrupted, shared_interrupt_window, std::chrono::milliseconds(5)))
        wait_for_interrupted_end();
}

namespace native {
// Called by the interrupt thread (interrupt.posix.cpp / interrupt.windows.cpp).
void mark_interrupted() noexcept { interrupt_seen.store(true); }
void mark_taking_interrupts() noexcept { taking_interrupts.store(true); }
}  // namespace native

void wait_for_interrupted_end() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace nv::platform
