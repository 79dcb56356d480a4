// How a test fails: a check that does not hold writes the failure notice to
// the test's captured output and throws TestFailure, which unwinds the body
// (releasing everything it holds, the isolated home last) to the runner.
#pragma once

#include <exception>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>

namespace nv::harness {

// Where a failing check is: by the rule in checks.hpp, the same on every
// compiler for the checks of the suite's own source.
struct CheckLocation {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;

    // The file relative to the project; for a line of the suite's source,
    // the column where the call that `location` points at begins.
    static CheckLocation from(const std::source_location& location);
    std::string to_string() const;  // "file:line:column"
};

class TestFailure : public std::exception {
public:
    TestFailure(std::string message, CheckLocation location)
        : message_(std::move(message)), location_(std::move(location)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const CheckLocation& location() const { return location_; }

private:
    std::string message_;
    CheckLocation location_;
};

// "\nthread '{name}' ({id}) panicked at {location}:\n{message}\n", then the
// backtrace note for the first failure of the process (or a backtrace when
// VESK_TEST_BACKTRACE is set and not "0"). Written through print_err, so it
// lands in the calling thread's capture when there is one.
void write_failure_notice(std::string_view message, const CheckLocation& location);

// Writes the notice and throws TestFailure.
[[noreturn]] void fail(std::string message, const std::source_location& location = std::source_location::current());

// The text of an unexpected error result without a context of the test's own.
std::string unexpected_error_text(const std::error_code& error);
std::string unexpected_error_text(const std::filesystem::filesystem_error& error);

}  // namespace nv::harness
