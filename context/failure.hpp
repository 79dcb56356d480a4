// How a test fails, as the runner sees it: a check that does not hold writes
// the failure notice to the test's captured output and throws TestFailure,
// which unwinds the body (releasing everything it holds, the isolated home
// last) to the runner. The checks themselves throw it through fail()
// (harness/fail.hpp).
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace nv::context {

// Where a failing check is: by the rule in checks.hpp, the same on every
// compiler for the checks of the suite's own source.
struct CheckLocation {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;

    // The file relative to the project, the line and column as the compiler
    // gave them (check_location in harness/fail.hpp places a check of the
    // suite's own source by the rule in checks.hpp).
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

}  // namespace nv::context
