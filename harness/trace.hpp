// The command trace (VESK_TEST_TRACE): every child a test starts adds one
// line to the test's output when it starts and one when it ends, so that a
// failure notice comes after the commands that led to it, with their exit
// codes and output. For example:
//
//   + vesk deliver recvr senderid  (stdin 12 bytes)
//     exit 0 in 4 ms; stderr: "SENT:recvr\n"
//
// A child in the background names itself on its end line, since other
// commands run meanwhile:
//
//   + vesk poll p2ptest --setup --once  (in the background)
//   ...
//     vesk poll p2ptest --setup --once: exit 0 in 530 ms; stdout: "hello via tcp\n"
//
// The lines are written on the test's own thread through print_err, so they
// land in its captured output in order with everything else it prints.
#pragma once

#include "platform/process.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nv::harness {

namespace trace_text {

// Streams longer than this are cut in their excerpt.
inline constexpr std::size_t excerpt_limit = 200;

// Bytes between double quotes, readable on one line: a backslash, a double
// quote and the control characters are escaped (\n, \r, \t, else \xNN), and
// so is every byte that is not part of well-formed UTF-8.
std::string quoted(std::string_view bytes);

// An argument or value as is when it holds only letters, digits and
// - _ . / : = @ % + , (and is not empty); otherwise quoted.
std::string word(std::string_view text);

// A stream: quoted whole when it has at most `limit` bytes; otherwise its
// first bytes (never splitting a character) quoted, then "... (N bytes)".
std::string excerpt(std::string_view bytes, std::size_t limit = excerpt_limit);

// The command as a reader wants it: the program's file name without its
// directory and suffix, then the arguments. Environment changes that are
// the same for every command (HOME, USERPROFILE and PLIM_HOME pointed at
// one home) are left out.
std::string command(const platform::StartOptions& launch);

// The environment changes not left out by `command`, in order, as
// "NAME removed" or "NAME=VALUE"; empty when there are none.
std::string environment_changes(const platform::StartOptions& launch);

// A path as it is (backslashes included), or quoted when it holds a control
// character or bytes that are not UTF-8.
std::string path(std::string_view text);

// "exit 3", or "no exit code (signal: 9 (SIGKILL))".
std::string status(const platform::ExitStatus& status);

// "; stdout: ...; stderr: ..." for the streams that are not empty, or
// "; no output".
std::string output(std::string_view stdout_bytes, std::string_view stderr_bytes);

// Whole milliseconds: "4 ms".
std::string duration(std::chrono::steady_clock::duration elapsed);

}  // namespace trace_text

// The trace of one child. Everything is a no-op unless the calling thread's
// test traces commands. At most one end line is written: the first of
// ended, failed or let_go.
class CommandTrace {
public:
    enum class Placement { foreground, background };

    // Writes the start line: "+ COMMAND", then two spaces and notes in
    // parentheses where there are any (environment changes, stdin size,
    // "in the background").
    CommandTrace(const platform::StartOptions& launch, std::optional<std::size_t> stdin_size, Placement placement);
    CommandTrace(CommandTrace&& other) noexcept;
    CommandTrace& operator=(CommandTrace&&) = delete;
    CommandTrace(const CommandTrace&) = delete;
    CommandTrace& operator=(const CommandTrace&) = delete;
    ~CommandTrace() = default;

    // The child could not be started (the end line names the program's
    // whole path, the start line only its name), or not be waited for.
    void could_not_start(std::string_view program, const std::error_code& error);
    void could_not_wait(const std::error_code& error);
    // The child ended; both its streams were read to their ends.
    void ended(const platform::ExitStatus& status, std::string_view stdout_bytes, std::string_view stderr_bytes);
    // The child ended; its output is read by the test itself, not here.
    void ended(const platform::ExitStatus& status);
    // The test stopped the child by force; said on the end line.
    void stopped() noexcept;
    // The test lets the child go without having seen it end. Called as its
    // poll child goes, so it never throws: a trace line the system refuses
    // the memory for is left out.
    void let_go() noexcept;

private:
    void end_line(std::string_view text);

    bool open_ = false;  // tracing, start line written, no end line yet
    bool stopped_ = false;
    std::string prefix_;  // before the end line's text: "  " or "  COMMAND: "
    std::chrono::steady_clock::time_point start_;
};

}  // namespace nv::harness
