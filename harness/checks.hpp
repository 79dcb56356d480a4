// The check forms a test states its expectations with. A check that holds
// does nothing; one that fails raises a failure (harness/fail.hpp) with
// its fixed message, located at the check.
//
// Where a failing check is, on every compiler: the file, the line, and the
// column (from 1, in bytes) where the check's call begins, that is its first
// character as written: `c` of `check_eq(...)` and of `check_bare(...)`,
// `P` of `PollChild::launch(...)`, `p` of `poll.wait_with_output(...)`. A
// helper that takes its caller's location (a defaulted
// `std::source_location` parameter it hands on to a check) is placed at
// the start of the call to the helper in the same way.
//
// Each compiler reports a call's column in its own way (g++ its opening
// parenthesis, clang where it begins but a macro at its closing
// parenthesis, MSVC where the called name's last part begins); the check
// layer maps whichever it gets to this rule from the text of the line
// (harness/call_start.hpp), which the build embeds for the suite's source,
// tests/native_vesk.cpp. A check elsewhere (our own tests) keeps the
// compiler's column.
#pragma once

#include "harness/command.hpp"
#include "harness/fail.hpp"
#include "platform/error.hpp"

#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace nv::harness {

// "assertion `left == right` failed: {message}\n  left: {left}\n right: {right}"
void check_eq(long long left, long long right, std::string_view message,
              const std::source_location& location = std::source_location::current());

// "assertion `left == right` failed\n  left: {left}\n right: {right}"
void check_eq_plain(long long left, long long right,
                    const std::source_location& location = std::source_location::current());

// The message alone, placeholders already filled by the caller.
void check(bool condition, std::string_view message,
           const std::source_location& location = std::source_location::current());

// The substring test: `needle` occurs in `text` as an exact, case-sensitive
// run of characters.
bool contains(std::string_view text, std::string_view needle);

// Condition checks on an outcome's stderr text: it must contain `needle`
// (must not, for _lacks); else the failure message is `message` followed by
// the whole stderr text. The location is the caller's.
void check_stderr_contains(const Outcome& outcome, std::string_view needle, std::string_view message,
                           const std::source_location& location = std::source_location::current());
void check_stderr_lacks(const Outcome& outcome, std::string_view needle, std::string_view message,
                        const std::source_location& location = std::source_location::current());

// A step that must succeed. With a context, a failing step reads
// "{context}: {error}"; without, it is the standard failure for an
// unexpected error result. A failed file-system operation names its
// operation and path in the error's form.
template <class Step>
auto must(std::string_view context, Step&& step,
          const std::source_location& location = std::source_location::current()) -> decltype(step()) {
    try {
        return std::forward<Step>(step)();
    } catch (const std::filesystem::filesystem_error& error) {
        fail(std::string(context) + ": " + platform::describe(error), location);
    } catch (const std::system_error& error) {
        fail(std::string(context) + ": " + platform::describe(error.code()), location);
    } catch (const ThreadEndedAbnormally& error) {
        fail(std::string(context) + ": " + error.what(), location);
    }
}

template <class Step>
auto must(Step&& step, const std::source_location& location = std::source_location::current())
    -> decltype(step()) {
    try {
        return std::forward<Step>(step)();
    } catch (const std::filesystem::filesystem_error& error) {
        fail(unexpected_error_text(error), location);
    } catch (const std::system_error& error) {
        fail(unexpected_error_text(error.code()), location);
    } catch (const ThreadEndedAbnormally& error) {
        fail(std::string("operation returned an unexpected error: ") + error.what(), location);
    }
}

// Runs a command to completion (run_to_completion) as a must-succeed step,
// with or without a context.
Outcome run(std::string_view context, const Command& command,
            const std::source_location& location = std::source_location::current());
Outcome run(const Command& command, const std::source_location& location = std::source_location::current());

// A closing clean-up command: its result, a failure to start included, is
// ignored.
void run_ignored(const Command& command) noexcept;

}  // namespace nv::harness

// A bare condition: fails with "assertion failed: " and the condition's
// source text exactly as written.
#define check_bare(condition) ::nv::harness::check(static_cast<bool>(condition), "assertion failed: " #condition)
