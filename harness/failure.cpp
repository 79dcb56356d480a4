/*
 * Turns a failed check into a notice and an exception. The location is worked out once, and both
 * the notice and the thrown TestFailure use it, so the output and the runner name the same place.
 * The notice is built as one string and ends with a backtrace, a hint on how to get one, or
 * neither.
 */
#include "harness/failure.hpp"

#include "common/runner_variables.hpp"
#include "harness/call_start.hpp"
#include "harness/capture.hpp"
#include "harness/source_path.hpp"
#include "harness/suite_source.hpp"
#include "platform/backtrace.hpp"
#include "platform/error.hpp"
#include "platform/system.hpp"
#include "platform/thread.hpp"

#include <atomic>

namespace nv::harness {

namespace {

// Cleared by the first failure of the process, so exactly one notice carries
// the note about backtraces even when tests fail at the same moment.
std::atomic<bool> first_failure{true};

// Unset, empty and "0" mean no; any other value means yes, even "false".
bool backtraces_wanted() {
    auto value = platform::get_env(common::env_backtrace);
    return value && !value->empty() && *value != "0";
}

}  // namespace

CheckLocation CheckLocation::from(const std::source_location& location) {
    CheckLocation where{project_relative(location.file_name()), static_cast<unsigned>(location.line()),
                        static_cast<unsigned>(location.column())};
    // The compiler's own column stays when the file is not the suite's source or has no such line.
    if (const auto line = suite_source_line(where.file, where.line)) {
        where.column = call_start_column(*line, where.column);
    }
    return where;
}

std::string CheckLocation::to_string() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

void write_failure_notice(std::string_view message, const CheckLocation& location) {
    std::string notice = "\nthread '" + current_thread_name() + "' (" + std::to_string(platform::current_thread_id()) +
                         ") panicked at " + location.to_string() + ":\n";
    notice.append(message);
    notice.append("\n");
    // exchange reads and clears the flag in one step, so of two threads failing together only one
    // gets true. A notice with a backtrace leaves the flag alone.
    if (backtraces_wanted()) {
        notice += "stack backtrace:\n" + platform::capture_backtrace();
    } else if (first_failure.exchange(false)) {
        notice += "note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
    }
    print_err(notice);
}

void fail(std::string message, const std::source_location& location) {
    CheckLocation where = CheckLocation::from(location);
    write_failure_notice(message, where);
    throw TestFailure(std::move(message), std::move(where));
}

std::string unexpected_error_text(const std::error_code& error) {
    return "operation returned an unexpected error: " + platform::describe(error);
}

std::string unexpected_error_text(const std::filesystem::filesystem_error& error) {
    return "operation returned an unexpected error: " + platform::describe(error);
}

}  // namespace nv::harness
