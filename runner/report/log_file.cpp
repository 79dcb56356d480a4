#include "runner/report/log_file.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/utf8_path.hpp"
#include "runner/report/number_format.hpp"

namespace nv::runner {

namespace {

std::string result_word(const CompletedTest& test) {
    switch (test.result.kind) {
    case ResultKind::ok: return "ok";
    case ResultKind::failed: return "failed";
    case ResultKind::failed_with_message: return "failed: " + test.result.message;
    case ResultKind::ignored:
        if (test.entry->ignore_reason) return "ignored: " + std::string(*test.entry->ignore_reason);
        return "ignored";
    case ResultKind::time_failed: return "failed (time limit exceeded)";
    }
    return "failed";
}

// The standard streams report failure without saying why; the C library
// underneath them leaves the reason in errno.
[[noreturn]] void throw_file_error(int saved_errno, std::string path, LogFileError::Step step) {
    throw LogFileError(saved_errno != 0 ? std::error_code(saved_errno, std::generic_category())
                                        : std::make_error_code(std::errc::io_error),
                       std::move(path), step);
}

}  // namespace

std::string log_result_line(const CompletedTest& test) {
    std::string line = result_word(test) + " " + std::string(test.entry->name);
    if (test.exec_time) line += " <" + test_time_text(*test.exec_time) + ">";
    return line + "\n";
}

LogFile LogFile::create(std::string_view path) {
    const std::filesystem::path native = common::path_from_utf8(path);
    LogFile log;
    log.path_ = std::string(path);
    errno = 0;
    log.file_.open(native, std::ios::binary | std::ios::out | std::ios::trunc);
    if (const int saved_errno = errno; !log.file_)
        throw_file_error(saved_errno, log.path_, LogFileError::Step::creating);
    return log;
}

// Every registry entry is a test, so the line names no other kind.
void LogFile::test_discovered(const TestEntry& entry, std::string_view) {
    write("test " + std::string(entry.name) + "\n");
}

void LogFile::test_result(const CompletedTest& test) { write(log_result_line(test)); }

// Each line is flushed at once so that a failing disk is noticed on the line
// that hit it, and the file is complete up to there whatever happens next.
void LogFile::write(std::string_view line) {
    errno = 0;
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_.flush();
    if (const int saved_errno = errno; !file_) throw_file_error(saved_errno, path_, LogFileError::Step::writing);
}

}  // namespace nv::runner
