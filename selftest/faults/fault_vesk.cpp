// fault_vesk: our vesk with one fault injected, to prove that the suite
// catches it. NV_FAULT names the fault (unset or empty: none, and fault_vesk
// behaves exactly like vesk). Most faults run the command in-process with its
// output caught in strings and then alter what reaches the real streams, the
// exit code or the files the command left; `poll` faults (faulty_poll.cpp)
// change how a waiting poll behaves over time.
//
// NV_FAULT_RECORD, when set to an absolute path, makes every run append a
// record of what it was given to that file (invocation_record.hpp), whatever
// the fault, taking turns with the other runs through the lock file beside
// it (the same name ending in ".lock"); the fault "record" does nothing else.
#include "selftest/faults/faulty_poll.hpp"
#include "selftest/faults/invocation_record.hpp"

#include "vesk/cli.hpp"
#include "common/utf8_path.hpp"
#include "vesk/veskery.hpp"

#include "platform/file_lock.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A finished command as fault_vesk holds it before anything reaches the
// real process.
struct Finished {
    std::vector<std::string> arguments;
    int code = 0;
    std::string out;
    std::string err;

    // The data root the command used, if it could tell.
    std::optional<vesk::Veskery> veskery() const {
        auto root = vesk::find_data_root(nv::platform::get_env);
        return root ? std::optional<vesk::Veskery>(std::in_place, *root) : std::nullopt;
    }
    bool has_arg(std::string_view arg) const { return std::ranges::find(arguments, arg) != arguments.end(); }
};

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Moves every line of `from` that contains `needle` to the end of `to`.
void move_lines(std::string& from, std::string& to, std::string_view needle) {
    std::istringstream lines(from);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        (contains(line, needle) ? to : kept) += line + "\n";
    }
    from = kept;
}
void drop_lines(std::string& text, std::string_view needle) {
    std::string dropped;
    move_lines(text, dropped, needle);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The ready marker of the perch a successful `setup ID` made.
std::optional<fs::path> set_up_ready_marker(const Finished& run) {
    const auto veskery = run.veskery();
    if (run.code != 0 || run.arguments.size() < 2 || !veskery) return std::nullopt;
    return veskery->ready_marker(run.arguments[1]);
}

constexpr std::string_view resolution_error = "Could not determine your perch";

// A fault that alters a finished command: which command (its first one or
// two words) and what it does to the outcome.
struct OutputFault {
    std::string_view name;
    std::string_view command;  // empty: every command
    void (*alter)(Finished&);
};

constexpr OutputFault output_faults[] = {
    {"list-blank-line", "list", [](Finished& run) { run.out += "\n"; }},
    {"list-hint-on-stdout", "list", [](Finished& run) { move_lines(run.err, run.out, "No online listeners"); }},
    {"setup-ready-on-stdout", "setup", [](Finished& run) { move_lines(run.err, run.out, "READY:"); }},
    {"setup-no-ready", "setup",
     [](Finished& run) {
         std::error_code ignored;
         if (auto ready = set_up_ready_marker(run)) fs::remove(*ready, ignored);
     }},
    {"setup-ready-dir", "setup",
     [](Finished& run) {
         std::error_code ignored;
         if (auto ready = set_up_ready_marker(run)) {
             fs::remove(*ready, ignored);
             fs::create_directory(*ready, ignored);
         }
     }},
    {"setup-exit-nonzero", "setup", [](Finished& run) { run.code = 1; }},
    {"stop-all-lowercase", "stop",
     [](Finished& run) {
         if (run.has_arg("--all")) replace_all(run.err, "STOPPED:all", "stopped:all");
     }},
    {"deliver-missing-exit-2", "deliver",
     [](Finished& run) {
         if (run.code == 1 && contains(run.err, "NO_PERCH:")) run.code = 2;
     }},
    {"sent-on-stdout", "", [](Finished& run) { move_lines(run.err, run.out, "SENT:"); }},
    // Also a poll fault (faulty_poll.cpp), whose poll is deaf.
    {"poll-deaf-sent-on-stdout", "", [](Finished& run) { move_lines(run.err, run.out, "SENT:"); }},
    {"reply-no-marker", "reply",
     [](Finished& run) {
         drop_lines(run.err, "REPLIED:");
         drop_lines(run.err, "NO_MESSAGES:");
     }},
    // Forgets to leave the workers out: every perch by its id, one a line.
    {"resume-names-worker", "session-resume",
     [](Finished& run) {
         run.out.clear();
         if (const auto veskery = run.veskery()) {
             for (const auto& id : veskery->perch_ids()) run.out += id + "\n";
         }
     }},
    {"resume-names-none", "session-resume", [](Finished& run) { run.out.clear(); }},
    {"resolution-lowercase", "", [](Finished& run) { replace_all(run.err, resolution_error, "could not determine your perch"); }},
    {"resolution-on-stdout", "",
     [](Finished& run) {
         if (!contains(run.err, resolution_error)) return;
         run.out += run.err;
         run.err.clear();
     }},
    {"deliver-no-send-hint", "deliver", [](Finished& run) { drop_lines(run.err, "vesk send"); }},
    {"commune-lowercase-usage", "live commune", [](Finished& run) { run.err += "usage: vesk live commune [WORD]\n"; }},
    {"psyche-usage", "live psyche-download",
     [](Finished& run) { run.err += "Usage: vesk live psyche-download [ID]\n"; }},
    {"record", "", [](Finished&) {}},
};

// "setup", "live commune", ...: the words that name the command.
std::string command_name(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    if (arguments[0] == "live" && arguments.size() > 1) return "live " + arguments[1];
    return arguments[0];
}

const OutputFault* find_output_fault(std::string_view name) {
    const auto found = std::ranges::find(output_faults, name, &OutputFault::name);
    return found == std::ranges::end(output_faults) ? nullptr : found;
}

bool is_known_fault(std::string_view fault) {
    return fault.empty() || find_output_fault(fault) || nv::faults::is_poll_fault(fault);
}

std::string known_faults() {
    std::string names;
    for (const auto& fault : output_faults) {
        if (!nv::faults::is_poll_fault(fault.name)) names += std::string(fault.name) + ", ";
    }
    for (const auto name : nv::faults::poll_fault_names()) names += std::string(name) + ", ";
    return names.substr(0, names.size() - 2);
}

// Appends this run's record; the first run in a home also lists the home.
// The suite runs commands of different tests at the same time, and an
// append on Windows is a move to the end of the file and then a write, so
// two runs appending at once can overwrite each other's record. The lock
// also makes "is this home recorded yet?" and the append one step.
void record_invocation(const fs::path& record_file, const std::vector<std::string>& arguments) {
    fs::path lock_file = record_file;
    lock_file += ".lock";
    const auto turn = nv::platform::FileLock::acquire(lock_file);
    nv::faults::InvocationRecord record;
    record.args = arguments;
    for (const auto name : nv::faults::recorded_variables) {
        record.env[std::string(name)] = nv::platform::get_env(name);
    }
    const auto& home = record.env["HOME"];
    if (home && !home->empty() && !nv::faults::home_is_recorded(record_file, *home)) {
        // The environment's text is UTF-8; a home outside ASCII is found
        // only through the conversion that says so.
        record.home_listing = nv::faults::list_home(nv::common::path_from_utf8(*home));
    }
    nv::faults::append_record(record_file, record);
}

int fail_setup(const std::string& problem) {
    nv::platform::write_std(nv::platform::StdStream::err, "fault_vesk: " + problem + "\n");
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    nv::platform::init_process();
    std::vector<std::string> arguments = nv::platform::program_arguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());

    const std::string fault = nv::platform::get_env("NV_FAULT").value_or("");
    if (!is_known_fault(fault)) return fail_setup("unknown fault '" + fault + "'; known: " + known_faults());
    const std::string record_file = nv::platform::get_env("NV_FAULT_RECORD").value_or("");
    if (fault == "record" && record_file.empty()) return fail_setup("the fault 'record' needs NV_FAULT_RECORD");
    if (!record_file.empty()) {
        if (!nv::common::path_from_utf8(record_file).is_absolute())
            return fail_setup("NV_FAULT_RECORD must be an absolute path");
        try {
            record_invocation(nv::common::path_from_utf8(record_file), arguments);
        } catch (const std::exception& error) {
            return fail_setup(std::string("cannot record this run: ") + error.what());
        }
    }

    auto read_stdin = [] { return std::string(std::istreambuf_iterator<char>(std::cin), {}); };
    if (command_name(arguments) == "poll") {
        // A poll prints as it goes: its streams are the real ones.
        vesk::CommandIo io{read_stdin, std::cout, std::cerr, nv::platform::get_env};
        const int code = nv::faults::is_poll_fault(fault) ? nv::faults::run_faulty_poll(fault, arguments, io)
                                                          : vesk::run_vesk(arguments, io);
        std::cout.flush();
        return code;
    }

    std::ostringstream out, err;
    vesk::CommandIo io{read_stdin, out, err, nv::platform::get_env};
    Finished run{arguments, vesk::run_vesk(arguments, io), out.str(), err.str()};
    const OutputFault* output_fault = find_output_fault(fault);
    if (output_fault && (output_fault->command.empty() || output_fault->command == command_name(arguments))) {
        output_fault->alter(run);
    }
    nv::platform::write_std(nv::platform::StdStream::out, run.out);
    nv::platform::write_std(nv::platform::StdStream::err, run.err);
    return run.code;
}
