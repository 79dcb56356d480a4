// Reading the suite's pretty report: the failed names, each failed test's
// captured output, and whether that is exactly a given failure notice.
#include "selftest/faults/suite_run.hpp"

#include <gtest/gtest.h>

namespace nv::faults {
namespace {

// A report of two failures the way the runner writes it.
const std::string report =
    "\nrunning 3 tests\ntest b_test ... FAILED\ntest a_test ... FAILED\ntest c_test ... ok\n"
    "\nfailures:\n\n"
    "---- a_test stdout ----\n\nthread 'a_test' (4711) panicked at tests/native_vesk.cpp:63:10:\n"
    "first line\nsecond line\nnote: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n\n"
    "---- b_test stdout ----\n\nthread 'b_test' (4712) panicked at tests/native_vesk.cpp:85:13:\ngot: \n\n"
    "\nfailures:\n    a_test\n    b_test\n"
    "\ntest result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.10s\n\n";

TEST(ReportReading, FailedNamesComeFromTheClosingList) {
    EXPECT_EQ(failed_tests(report), (std::vector<std::string>{"a_test", "b_test"}));
    EXPECT_EQ(failed_tests("\ntest result: ok. 3 passed; 0 failed;\n"), std::vector<std::string>{});
}

TEST(ReportReading, CapturedOutputStopsAtTheNextBlock) {
    EXPECT_EQ(captured_output(report, "b_test"), "\nthread 'b_test' (4712) panicked at tests/native_vesk.cpp:85:13:\ngot: \n");
    EXPECT_EQ(captured_output(report, "c_test"), "");
}

struct NoticeCase {
    std::string captured, test, at, message;
    bool matches;
};

TEST(ReportReading, NoticeMatchesTheWholeMessageWithAnyThreadId) {
    const std::string a = captured_output(report, "a_test");  // with the note line
    const std::string b = captured_output(report, "b_test");  // without
    for (const auto& [captured, test, at, message, matches] : std::vector<NoticeCase>{
             {a, "a_test", "63:10", "first line\nsecond line", true},
             {b, "b_test", "85:13", "got: ", true},
             {a, "a_test", "63:10", "first line", false},  // the whole message, not its first line
             {a, "a_test", "63:10", "second line", false},
             {b, "b_test", "85:13", "got:", false},
             {a, "a_test", "63:11", "first line\nsecond line", false},  // another column
             {a, "b_test", "63:10", "first line\nsecond line", false},  // another thread name
             {b + "more output\n", "b_test", "85:13", "got: ", false},
             {"\nthread 'b_test' () panicked at tests/native_vesk.cpp:85:13:\ngot: \n", "b_test", "85:13", "got: ", false},
         }) {
        EXPECT_EQ(is_failure_notice(captured, test, at, message), matches) << captured << "\nagainst: " << message;
    }
}

}  // namespace
}  // namespace nv::faults
