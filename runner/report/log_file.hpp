// The log file given with --logfile: a report writer that writes one line
// per listed test or per result. Which comes first, its line or the report's
// text for the same event, is the order of the two behind the tee.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/report_writer.hpp"

namespace nv::runner {

// "ok NAME", "failed NAME", "failed: MESSAGE NAME", "ignored NAME",
// "ignored: REASON NAME", "failed (time limit exceeded) NAME", then
// " <0.125s>" when the test has an execution time, then "\n".
std::string log_result_line(const CompletedTest& test);

// The log file could not be created or written: which file (as given), and
// which of the two, so that a run can say so rather than blame its report.
class LogFileError : public std::system_error {
public:
    enum class Step { creating, writing };
    LogFileError(std::error_code code, std::string path, Step step)
        : std::system_error(code), path_(std::move(path)), step_(step) {}

    const std::string& path() const { return path_; }
    Step step() const { return step_; }

private:
    std::string path_;
    Step step_;
};

class LogFile final : public ReportWriter {
public:
    // Creates the file, emptying one that exists. `path` is UTF-8. Throws
    // LogFileError when it cannot be created.
    static LogFile create(std::string_view path);

    LogFile(LogFile&&) = default;
    LogFile& operator=(LogFile&&) = default;

    // "test NAME\n" for a listed test. Throws LogFileError.
    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;

    // log_result_line(test). Throws LogFileError.
    void test_result(const CompletedTest& test) override;

private:
    LogFile() = default;
    void write(std::string_view line);

    std::string path_;
    std::ofstream file_;
};

}  // namespace nv::runner
