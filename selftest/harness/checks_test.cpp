// Every check form's exact failure text, and the failure notice written to
// the test's capture when a check fails.
#include "context/capture.hpp"
#include "harness/checks.hpp"
#include "harness/home_path.hpp"
#include "platform/thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace nv::harness {
namespace {

using namespace nv::context;

struct Raised {
    std::string message;
    std::string captured;
    CheckLocation location;
};

// Runs `body` as a test thread named `name` with capture on; returns what
// the failing check raised and what went to the capture.
Raised run_failing(const std::string& name, const std::function<void()>& body) {
    Raised raised;
    std::thread worker([&] {
        enter_test_thread(name, &raised.captured);
        try {
            body();
            ADD_FAILURE() << "the check should have failed";
        } catch (const TestFailure& failure) {
            raised.message = failure.message();
            raised.location = failure.location();
        }
        leave_capture();
    });
    worker.join();
    return raised;
}

struct FormCase {
    const char* form;
    std::function<void()> failing_check;
    std::string message;
};

// An outcome as a child that wrote `stderr_bytes` leaves it.
Outcome with_stderr(std::string_view stderr_bytes) {
    Outcome outcome;
    outcome.status.code = 0;
    outcome.stderr_bytes = platform::ByteBuffer(stderr_bytes);
    return outcome;
}

TEST(CheckForms, EachFormFailsWithItsExactMessage) {
    const std::string stderr_text = "line one\nline two";
    const FormCase cases[] = {
        {"equality with message", [] { check_eq(2, 0, "setup should exit 0"); },
         "assertion `left == right` failed: setup should exit 0\n  left: 2\n right: 0"},
        {"equality with message, negative", [] { check_eq(-1, 0, "list empty should exit 0"); },
         "assertion `left == right` failed: list empty should exit 0\n  left: -1\n right: 0"},
        {"equality without message", [] { check_eq_plain(1, 0); },
         "assertion `left == right` failed\n  left: 1\n right: 0"},
        {"condition without placeholder", [] { check(false, "list empty stdout should be empty"); },
         "list empty stdout should be empty"},
        {"condition with multi-line text inserted verbatim",
         [&] { check(false, "setup stderr should contain 'READY:testid', got: " + stderr_text); },
         "setup stderr should contain 'READY:testid', got: line one\nline two"},
        {"condition with empty text", [] { check(false, "got: " + std::string()); }, "got: "},
        {"stderr contains, the whole text appended",
         [] { check_stderr_contains(with_stderr("stopped:all\nbye\n"), "STOPPED:all", "stop_all got: "); },
         "stop_all got: stopped:all\nbye\n"},
        {"stderr contains, nothing on stderr", [] { check_stderr_contains(with_stderr(""), "SENT:", "got: "); },
         "got: "},
        {"stderr lacks, the whole text appended",
         [] { check_stderr_lacks(with_stderr("hint\nUsage: vesk x\n"), "Usage:", "no usage, got: "); },
         "no usage, got: hint\nUsage: vesk x\n"},
        {"stderr contains reads the bytes as lossy UTF-8",
         [] { check_stderr_contains(with_stderr("a\xff" "b"), "ab", "got: "); }, "got: a\xEF\xBF\xBD" "b"},
        {"bare condition",
         [] {
             struct {
                 HomePath path() const { return HomePath("/nonexistent-home-for-check-forms"); }
             } home;
             check_bare(home.path().join(".plim/veskery/testid/ready").exists());
         },
         "assertion failed: home.path().join(\".plim/veskery/testid/ready\").exists()"},
        {"must-succeed with context",
         [] {
             must("failed to run vesk list",
                  []() -> int { throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory)); });
         },
         "failed to run vesk list: " + platform::describe(std::make_error_code(std::errc::no_such_file_or_directory))},
        {"must-succeed without context",
         [] { must([]() -> int { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }); },
         unexpected_error_text(std::make_error_code(std::errc::permission_denied))},
    };
    for (const FormCase& c : cases) {
        Raised raised = run_failing("forms", c.failing_check);
        EXPECT_EQ(raised.message, c.message) << c.form;
    }
}

TEST(CheckForms, HoldingChecksDoNothing) {
    std::string captured;
    std::thread worker([&] {
        enter_test_thread("holding", &captured);
        check_eq(0, 0, "never shown");
        check_eq_plain(1, 1);
        check(true, "never shown");
        check_stderr_contains(with_stderr("READY:testid\n"), "READY:testid", "never shown");
        check_stderr_contains(with_stderr("x SENT:recvr"), "SENT:", "never shown");
        check_stderr_lacks(with_stderr("usage: in lower case"), "Usage:", "never shown");
        check_stderr_lacks(with_stderr(""), "Usage:", "never shown");
        EXPECT_EQ(must("never", [] { return 5; }), 5);
        leave_capture();
    });
    worker.join();
    EXPECT_EQ(captured, "");
}

TEST(FailureNotice, NamesTheThreadItsIdAndTheCheckLocation) {
    Raised raised = run_failing("native_setup", [] { check_eq(2, 0, "setup should exit 0"); });
    EXPECT_EQ(raised.location.file, "selftest/harness/checks_test.cpp");
    const std::regex notice(
        "\nthread 'native_setup' \\([0-9]+\\) panicked at selftest/harness/checks_test\\.cpp:[0-9]+:[0-9]+:\n"
        "assertion `left == right` failed: setup should exit 0\n  left: 2\n right: 0\n"
        "(note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n)?");
    EXPECT_TRUE(std::regex_match(raised.captured, notice)) << raised.captured;
    EXPECT_EQ(raised.captured.find(raised.location.to_string()) != std::string::npos, true) << raised.captured;
}

// A check made through a helper still points at the line that called it.
TEST(FailureNotice, StderrChecksPointAtTheirCaller) {
    unsigned contains_line = 0, lacks_line = 0;
    Raised contains_raised = run_failing("contains", [&] {
        contains_line = __LINE__ + 1;
        check_stderr_contains(with_stderr(""), "READY:", "got: ");
    });
    Raised lacks_raised = run_failing("lacks", [&] {
        lacks_line = __LINE__ + 1;
        check_stderr_lacks(with_stderr("Usage:"), "Usage:", "got: ");
    });
    EXPECT_EQ(contains_raised.location.file, "selftest/harness/checks_test.cpp");
    EXPECT_EQ(contains_raised.location.line, contains_line);
    EXPECT_EQ(lacks_raised.location.file, "selftest/harness/checks_test.cpp");
    EXPECT_EQ(lacks_raised.location.line, lacks_line);
}

// The note is written once per process. Only a process in which no check
// has failed yet can show that, so the failing threads run in a fresh one
// (GoogleTest starts this test again on its own), which reports how many
// notes it saw.
TEST(FailureNotice, ConcurrentFailuresCarryTheNoteExactlyOnceInTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fail_concurrently_and_count_notes = [] {
        constexpr int threads = 16;
        std::vector<std::string> captured(threads);
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&, i] {
                // The context keeps a view of the name: it lives as long as the test.
                const std::string name = "concurrent_" + std::to_string(i);
                enter_test_thread(name, &captured[i]);
                try {
                    check(false, "boom");
                } catch (const TestFailure&) {
                }
                leave_capture();
            });
        }
        for (auto& worker : workers) worker.join();
        int notes = 0;
        for (const auto& text : captured) notes += text.find("note: run with `VESK_TEST_BACKTRACE=1`") != std::string::npos;
        std::fprintf(stderr, "notes seen: %d\n", notes);
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(fail_concurrently_and_count_notes(), testing::ExitedWithCode(0), "notes seen: 1\n");
}

}  // namespace
}  // namespace nv::harness
