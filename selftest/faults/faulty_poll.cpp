#include "selftest/faults/faulty_poll.hpp"

#include "vesk/cli.hpp"
#include "vesk/mailbox.hpp"
#include "vesk/veskery.hpp"

#include "platform/system.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace nv::faults {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often a faulty poll looks at the inbox while it waits: well inside the
// suite's pauses (500 ms, 1500 ms) and its 2-second wake window.
constexpr auto look_interval = 50ms;
// How long the deaf poll waits for a wake that never comes. Far beyond the
// suite's window, so the suite has to stop it; but a poll that nobody stops
// does not linger for ever.
constexpr auto deaf_limit = 60s;

// One poll in progress: its command line, its streams and, once known, the
// perch it waits for.
struct PollRun {
    const std::vector<std::string>& arguments;  // "poll", ID, flags
    vesk::CommandIo& io;
    std::optional<vesk::Veskery> veskery;
    std::string id;
    std::set<fs::path> shown;  // deferred messages already printed at once
};

// Our own poll, which prints what is waiting and ends or goes on as asked.
int our_poll(PollRun& run) { return vesk::run_vesk(run.arguments, run.io); }

// Finds the perch and, with --setup, makes it the way our poll would (same
// record, same "READY:" line). False when the command line is one our own
// poll has to judge (no id, no data root, a failing setup).
bool find_perch(PollRun& run) {
    const auto& args = run.arguments;
    const auto id = std::find_if(args.begin() + 1, args.end(), [](const std::string& a) { return !a.starts_with("--"); });
    const auto root = vesk::find_data_root(run.io.env);
    if (id == args.end() || !root) return false;
    run.id = *id;
    run.veskery.emplace(*root);
    if (std::find(args.begin(), args.end(), "--setup") != args.end() && !run.veskery->has_perch(run.id)) {
        if (vesk::run_vesk({"setup", run.id}, run.io) != 0) return false;
    }
    return run.veskery->has_perch(run.id);
}

// What a fault does at each look before the poll wakes: nothing (keep
// waiting), or the exit code to end the poll with at once.
using LookStep = std::optional<int> (*)(PollRun&, const vesk::InboxContents&);

// Looks at the inbox every look_interval, giving the fault its say each
// time, until a message that wakes a poll is waiting; then our poll takes
// over. Ends with 0 when the perch goes away meanwhile, as our poll does.
int wait_then_poll(PollRun& run, LookStep step) {
    if (!find_perch(run)) return our_poll(run);
    for (;; std::this_thread::sleep_for(look_interval)) {
        if (!run.veskery->has_perch(run.id)) return 0;
        vesk::InboxContents inbox;
        try {
            inbox = vesk::read_inbox(run.veskery->inbox(run.id));
        } catch (const fs::filesystem_error&) {
            continue;  // the perch is being removed or renewed: look again
        }
        if (auto code = step(run, inbox)) return *code;
        if (inbox.has_waking_message()) return our_poll(run);
    }
}

bool any_deferred(const vesk::InboxContents& inbox) {
    return std::ranges::any_of(inbox.messages, [](const auto& spooled) { return spooled.message.deferred; });
}

// Prints deferred messages the moment they arrive, as our poll prints
// messages, and keeps waiting; our poll later prints them once more.
std::optional<int> show_deferred_at_once(PollRun& run, const vesk::InboxContents& inbox) {
    for (const auto& spooled : inbox.messages) {
        if (!spooled.message.deferred || !run.shown.insert(spooled.file).second) continue;
        const auto& body = spooled.message.body;
        run.io.out << body << (body.empty() || body.back() == '\n' ? "" : "\n") << "__REPLY_TO__:"
                   << spooled.message.sender << '\n';
    }
    run.io.out.flush();
    return std::nullopt;
}

// Takes a deferred message for a wake: ends at once, successfully, printing nothing.
std::optional<int> quit_on_deferred(PollRun&, const vesk::InboxContents& inbox) {
    if (any_deferred(inbox)) return 0;
    return std::nullopt;
}

// Leaves this process's id in NV_FAULT_PID_DIR (when set), so that a test
// can tell afterwards whether the poll was stopped.
void leave_process_id(const vesk::CommandIo& io) {
    const auto folder = io.env("NV_FAULT_PID_DIR");
    if (!folder || folder->empty()) return;
    const auto pid = std::to_string(nv::platform::current_process_id());
    std::ofstream(fs::path(*folder) / pid) << pid;
}

// Once a deferred message waits, nothing wakes the poll any more. It leaves
// its process id behind, since only being stopped ends it in time.
std::optional<int> stall_on_deferred(PollRun& run, const vesk::InboxContents& inbox) {
    if (!any_deferred(inbox)) return std::nullopt;
    leave_process_id(run.io);
    std::this_thread::sleep_for(deaf_limit);
    return 1;
}

// Sets up its perch as our poll would, leaves its process id and then never
// prints and never ends by itself, not even when its perch goes away: the
// poll of a vesk that only being stopped ends in time.
int deaf_poll(PollRun& run) {
    if (!find_perch(run)) return our_poll(run);
    leave_process_id(run.io);
    std::this_thread::sleep_for(deaf_limit);
    return 1;
}

// On wake, throws the deferred messages away before our poll prints the rest.
std::optional<int> drop_deferred_on_wake(PollRun&, const vesk::InboxContents& inbox) {
    if (!inbox.has_waking_message()) return std::nullopt;
    for (const auto& spooled : inbox.messages) {
        std::error_code ignored;
        if (spooled.message.deferred) fs::remove(spooled.file, ignored);
    }
    return std::nullopt;
}

struct PollFault {
    std::string_view name;
    int (*run)(PollRun&);
};

constexpr PollFault poll_faults[] = {
    {"poll-eager-deferred", [](PollRun& run) { return wait_then_poll(run, show_deferred_at_once); }},
    {"poll-quits-on-deferred", [](PollRun& run) { return wait_then_poll(run, quit_on_deferred); }},
    {"poll-deaf-after-deferred", [](PollRun& run) { return wait_then_poll(run, stall_on_deferred); }},
    // Deaf from the start. Not for the fault table (a test waiting for its
    // poll would wait for the full limit): the interrupt tests use it to
    // hold a test in the middle of its poll.
    {"poll-deaf", deaf_poll},
    // The same poll, and `SENT:` on standard output (as in sent-on-stdout,
    // fault_vesk.cpp): the poll test fails its check and lets the poll go.
    {"poll-deaf-sent-on-stdout", deaf_poll},
    {"poll-drops-deferred", [](PollRun& run) { return wait_then_poll(run, drop_deferred_on_wake); }},
    // Wakes and prints as it should, but reports failure.
    {"poll-wake-exit-nonzero",
     [](PollRun& run) {
         const int code = our_poll(run);
         return code == 0 ? 3 : code;
     }},
    // Prints messages on standard error, where nobody reads them.
    {"poll-stderr-only",
     [](PollRun& run) {
         vesk::CommandIo to_stderr{run.io.read_stdin, run.io.err, run.io.err, run.io.env};
         return vesk::run_vesk(run.arguments, to_stderr);
     }},
};

const PollFault* find_poll_fault(std::string_view name) {
    const auto found = std::ranges::find(poll_faults, name, &PollFault::name);
    return found == std::ranges::end(poll_faults) ? nullptr : found;
}

}  // namespace

bool is_poll_fault(std::string_view fault) { return find_poll_fault(fault) != nullptr; }

std::vector<std::string_view> poll_fault_names() {
    std::vector<std::string_view> names;
    for (const auto& fault : poll_faults) names.push_back(fault.name);
    return names;
}

int run_faulty_poll(std::string_view fault, const std::vector<std::string>& arguments, vesk::CommandIo& io) {
    PollRun run{arguments, io, std::nullopt, {}, {}};
    return find_poll_fault(fault)->run(run);
}

}  // namespace nv::faults
