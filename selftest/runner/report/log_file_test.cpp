// The log file: its lines, its creation, and its write errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/utf8_path.hpp"
#include "platform/tempdir.hpp"
#include "runner/report/log_file.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using runner::CompletedTest;
using runner::LogFile;
using runner::ResultKind;

// One result and the exact line expected for it, closing line feed included. Without a time the
// line has no "<...>" part.
struct LineCase {
    const runner::TestEntry* entry;
    ResultKind kind;
    std::optional<std::chrono::nanoseconds> time;
    const char* line;
};

class LogResultLine : public testing::TestWithParam<LineCase> {};

TEST_P(LogResultLine, NamesTheResult) {
    CompletedTest test;
    test.entry = GetParam().entry;
    // Every case gets this message, so the table also shows that only failed_with_message prints
    // it. The reason on an ignored line comes from the entry instead.
    test.result = {GetParam().kind, "panicked after reporting success"};
    test.exec_time = GetParam().time;
    EXPECT_EQ(runner::log_result_line(test), GetParam().line);
}

// The cases hold addresses of entries defined in another source file. Taking an address is fine
// before that file's objects are initialized, whereas copying an entry here could copy an unset
// one. The test body reads them later, once main is running.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LogResultLine,
    testing::Values(LineCase{&passing_entry, ResultKind::ok, std::nullopt, "ok sample_passes\n"},
                    LineCase{&passing_entry, ResultKind::ok, 125ms, "ok sample_passes <0.125s>\n"},
                    LineCase{&failing_entry, ResultKind::failed, 2s, "failed sample_fails <2.000s>\n"},
                    LineCase{&message_entry, ResultKind::failed_with_message, std::nullopt,
                             "failed: panicked after reporting success sample_fails_with_message\n"},
                    LineCase{&ignored_entry, ResultKind::ignored, std::nullopt,
                             "ignored: needs a network sample_ignored\n"},
                    LineCase{&quiet_entry, ResultKind::ignored, std::nullopt, "ignored sample_passes_quietly\n"},
                    LineCase{&slow_entry, ResultKind::time_failed, 1500ms,
                             "failed (time limit exceeded) sample_too_slow <1.500s>\n"}));

// GoogleTest builds a new fixture for each test, so tests can use the same file name without
// meeting each other's files.
class LogFileOnDisk : public testing::Test {
protected:
    LogFileOnDisk() : dir_(platform::TempDir::create("nv-reports-log")) {}

    // Opens the file afresh on each call, so it sees only what has left the log's own buffers.
    // Binary mode keeps line endings as written. A file that cannot be opened reads as empty.
    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    platform::TempDir dir_;
};

TEST_F(LogFileOnDisk, CreatingEmptiesAnExistingFile) {
    const auto path = dir_.path() / "run.log";
    std::ofstream(path) << "old contents\n";
    {
        auto log = LogFile::create(common::utf8_of(path));
        // Read while the log is still open, to show that creation itself empties the file. The
        // read after the block shows that closing adds nothing.
        EXPECT_EQ(read(path), "");
    }
    EXPECT_EQ(read(path), "");
}

TEST_F(LogFileOnDisk, ListingAndResultLinesAreWrittenAtOnce) {
    const auto path = dir_.path() / "run.log";
    auto log = LogFile::create(common::utf8_of(path));
    log.test_discovered(passing_entry, "test");
    log.test_discovered(failing_entry, "test");
    EXPECT_EQ(read(path), "test sample_passes\ntest sample_fails\n") << "lines reach the file without a close";
    // The loop's range reference keeps the temporary SampleRun alive until the last result is
    // logged. The ignored result has no execution time even in the timed run, so its line ends
    // without one.
    for (const auto& result : sample_run(true).results) log.test_result(result);
    EXPECT_EQ(read(path),
              "test sample_passes\ntest sample_fails\n"
              "ok sample_passes_quietly <0.125s>\n"
              "failed sample_fails <0.500s>\n"
              "ok sample_passes <0.750s>\n"
              "ignored: needs a network sample_ignored\n"
              "failed: panicked after reporting success sample_fails_with_message <1.000s>\n"
              "failed (time limit exceeded) sample_too_slow <2.500s>\n");
}

TEST_F(LogFileOnDisk, NonAsciiPathIsUsedAsUtf8) {
    const std::string name = "journal-\xc3\xa9t\xc3\xa9.log";
    // The log gets the path as UTF-8 bytes, while the check below opens the file through a
    // converted filesystem path. Both must name the same file for the line to be found.
    auto log = LogFile::create(common::utf8_of(dir_.path()) + "/" + name);
    log.test_discovered(passing_entry, "test");
    EXPECT_EQ(read(dir_.path() / common::path_from_utf8(name)), "test sample_passes\n");
}

TEST_F(LogFileOnDisk, MissingFolderIsAnError) {
    try {
        LogFile::create(common::utf8_of(dir_.path() / "no" / "such" / "run.log"));
        FAIL() << "created a log file in a folder that does not exist";
    } catch (const std::system_error& error) {
        // std::errc is a portable condition, so the comparison does not depend on the platform's
        // own error number.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
    }
}

TEST_F(LogFileOnDisk, FolderInPlaceOfTheFileIsAnError) {
    std::filesystem::create_directory(dir_.path() / "taken");
    // Only the exception type is checked here, not which error the system gives for opening a
    // folder as a file.
    EXPECT_THROW(LogFile::create(common::utf8_of(dir_.path() / "taken")), std::system_error);
}

// A device that is always full: every write fails.
TEST(LogFileFullDisk, WriteErrorIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    // Creation stands outside the try block because it has to succeed: opening the device works
    // and only writes to it fail.
    auto log = LogFile::create("/dev/full");
    try {
        // The error must come out of this very call. A log that held lines back until closing
        // would reach the FAIL below.
        log.test_discovered(passing_entry, "test");
        FAIL() << "writing to a full device succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
    }
}

}  // namespace
}  // namespace nv::runner::selftest
