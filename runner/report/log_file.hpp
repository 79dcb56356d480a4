// The log file given with --logfile: a report writer that writes one line
// per listed test or per result. Which comes first, its line or the report's
// text for the same event, is the order of the two behind the tee.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "runner/report_writer.hpp"

namespace nv::runner {

// "ok NAME", "failed NAME", "failed: MESSAGE NAME", "ignored NAME",
// "ignored: REASON NAME", "failed (time limit exceeded) NAME", then
// " <0.125s>" when the test has an execution time, then "\n".
std::string log_result_line(const CompletedTest& test);

class LogFile final : public ReportWriter {
public:
    // Creates the file, emptying one that exists. `path` is UTF-8. Throws
    // std::system_error when it cannot be created.
    static LogFile create(std::string_view path);

    LogFile(LogFile&&) = default;
    LogFile& operator=(LogFile&&) = default;

    // "test NAME\n" for a listed test. Throws std::system_error.
    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;

    // log_result_line(test). Throws std::system_error.
    void test_result(const CompletedTest& test) override;

private:
    LogFile() = default;
    void write(std::string_view line);

    std::ofstream file_;
};

}  // namespace nv::runner
