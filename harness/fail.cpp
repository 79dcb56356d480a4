/*
 * Ends a failing check: its source location becomes a file, line and column, the notice is written
 * for that place, and TestFailure is thrown with the same message and place.
 */
#include "harness/fail.hpp"

#include "harness/call_start.hpp"
#include "harness/suite_source.hpp"
#include "platform/error.hpp"

namespace nv::harness {

context::CheckLocation check_location(const std::source_location& location) {
    context::CheckLocation where = context::CheckLocation::from(location);
    if (const auto line = suite_source_line(where.file, where.line)) {
        where.column = call_start_column(*line, where.column);
    }
    return where;
}

void fail(std::string message, const std::source_location& location) {
    context::CheckLocation where = check_location(location);
    // The notice has to go out first, because the throw moves both the message and the location
    // into the exception.
    context::write_failure_notice(message, where);
    throw context::TestFailure(std::move(message), std::move(where));
}

std::string unexpected_error_text(const std::error_code& error) {
    return "operation returned an unexpected error: " + platform::describe(error);
}

std::string unexpected_error_text(const std::filesystem::filesystem_error& error) {
    return "operation returned an unexpected error: " + platform::describe(error);
}

}  // namespace nv::harness
