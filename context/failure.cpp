#include "context/failure.hpp"

#include "common/runner_variables.hpp"
#include "context/capture.hpp"
#include "context/source_path.hpp"
#include "platform/backtrace.hpp"
#include "platform/system.hpp"
#include "platform/thread.hpp"

#include <atomic>

namespace nv::context {

namespace {

// Cleared by the first failure of the process, so exactly one notice carries
// the note about backtraces even when tests fail at the same moment.
std::atomic<bool> first_failure{true};

// Read at each failure, not once with the other switches: the variable is documented as read "when a check fails".
bool backtraces_wanted() {
    auto value = platform::get_env(common::env_backtrace);
    return value && !value->empty() && *value != "0";
}

}  // namespace

CheckLocation CheckLocation::from(const std::source_location& location) {
    return {project_relative(location.file_name()), static_cast<unsigned>(location.line()),
            static_cast<unsigned>(location.column())};
}

std::string CheckLocation::to_string() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

void write_failure_notice(std::string_view message, const CheckLocation& location) {
    std::string notice = "\nthread '" + current_thread_name() + "' (" + std::to_string(platform::current_thread_id()) +
                         ") panicked at " + location.to_string() + ":\n";
    notice.append(message);
    notice.append("\n");
    if (backtraces_wanted()) {
        notice += "stack backtrace:\n" + platform::capture_backtrace();
    } else if (first_failure.exchange(false)) {
        notice += "note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
    }
    print_err(notice);
}
}  // namespace nv::context
