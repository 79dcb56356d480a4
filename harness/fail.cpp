#include "harness/fail.hpp"

#include "harness/call_start.hpp"
#include "harness/suite_source.hpp"
#include "platform/error.hpp"

namespace nv::harness {

CheckLocation check_location(const std::source_location& location) {
    CheckLocation where = CheckLocation::from(location);
    if (const auto line = suite_source_line(where.file, where.line)) {
        where.column = call_start_column(*line, where.column);
    }
    return where;
}

void fail(std::string message, const std::source_location& location) {
    CheckLocation where = check_location(location);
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
