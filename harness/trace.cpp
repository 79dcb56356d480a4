/*
 * Turns a child's start options, exit status and output into short text and prints it when the
 * child starts and when its trace closes. The trace_text functions only build strings: quoted does
 * the escaping that word, excerpt and path fall back on. A CommandTrace prints the start line in
 * its constructor and keeps the prefix and start time for later. The outcome methods all go
 * through end_line, where open_ lets one line out and blocks the rest; stopped() only sets a flag,
 * so it must come before the outcome.
 */
#include "harness/trace.hpp"

#include "common/hex.hpp"
#include "common/home_environment.hpp"
#include "common/utf8.hpp"
#include "common/utf8_path.hpp"
#include "context/capture.hpp"
#include "platform/error.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace nv::harness {

namespace trace_text {

namespace {

// Bytes from 0x80 up match nothing here, so word() quotes any text that is not plain ASCII.
bool plain_character(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
}

void append_hex_escape(std::string& into, unsigned char byte) {
    into += "\\x";
    common::append_hex_byte(into, byte);
}

// The variables that point a command at its home. They are the same for
// every command of a test, so the trace leaves them out when they say just
// that; the kept-home note names the home.
bool is_home_variable(std::string_view name) {
    for (const auto home : common::home_variables)
        if (name == home) return true;
    return false;
}

// The value each home variable ends up with, later changes winning.
std::optional<std::string> final_value(const platform::StartOptions& launch, std::string_view name) {
    // Stays empty both when no change names the variable and when the last one removes it.
    std::optional<std::string> value;
    for (const auto& change : launch.env)
        if (change.name == name) value = change.value;
    return value;
}

// Whether the home variables end up just as home_environment() sets them for
// one home: the home that the first of them names.
bool points_at_one_home(const platform::StartOptions& launch) {
    const auto home = final_value(launch, common::home_variables.front());
    // With the first variable unset or removed there is no home to compare against, so nothing is
    // left out.
    if (!home) return false;
    for (const auto& [name, value] : common::home_environment(common::path_from_utf8(*home)))
        if (final_value(launch, name) != value) return false;
    return true;
}

}  // namespace

std::string quoted(std::string_view bytes) {
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            // A length of 0 marks a byte that starts no well-formed character; it is escaped alone
            // and the scan resumes at the next byte.
            const std::size_t length = common::utf8_character_length(bytes, i);
            if (length == 0) {
                append_hex_escape(text, byte);
                ++i;
            } else {
                text.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
        // Escaping the backslash itself keeps a literal backslash followed by n apart from a real
        // newline.
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                append_hex_escape(text, byte);
            } else {
                text += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return text + "\"";
}

std::string word(std::string_view text) {
    // An empty argument would vanish between the spaces of a command line, so it shows as a pair
    // of quotes.
    if (text.empty()) return quoted(text);
    for (const char c : text)
        if (!plain_character(c)) return quoted(text);
    return std::string(text);
}

std::string excerpt(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return quoted(bytes);
    // Cut before the character that would cross the limit.
    std::size_t cut = 0;
    while (cut < limit) {
        // A malformed byte counts as one, otherwise cut would stop advancing and the loop would
        // not end.
        const std::size_t length = std::max<std::size_t>(common::utf8_character_length(bytes, cut), 1);
        // With a limit of 200, a three-byte character starting at offset 199 would reach 202, so
        // the cut stays at 199.
        if (cut + length > limit) break;
        cut += length;
    }
    return quoted(bytes.substr(0, cut)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

std::string command(const platform::StartOptions& launch) {
    // stem() drops the directory and only the last suffix: bin/tool.test.exe becomes tool.test.
    std::string text = word(common::utf8_of(common::path_from_utf8(launch.program).stem()));
    for (const auto& argument : launch.args) text += " " + word(argument);
    return text;
}

std::string path(std::string_view text) {
    // Backslashes stay: a Windows path reads as one.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // One control character or malformed byte gets the whole path quoted, and then its
        // backslashes are doubled too.
        if (byte < 0x20 || byte == 0x7F) return quoted(text);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = common::utf8_character_length(text, i);
        if (length == 0) return quoted(text);
        i += length;
    }
    return std::string(text);
}

std::string environment_changes(const platform::StartOptions& launch) {
    // All or nothing: if a single home variable differs from the common home, the changes to all
    // of them are listed.
    const bool leave_out_home = points_at_one_home(launch);
    std::string text;
    for (const auto& change : launch.env) {
        if (leave_out_home && is_home_variable(change.name)) continue;
        if (!text.empty()) text += ", ";
        text += change.value ? change.name + "=" + word(*change.value) : change.name + " removed";
    }
    return text;
}

std::string status(const platform::ExitStatus& status) {
    if (status.code) return "exit " + std::to_string(*status.code);
    return "no exit code (" + status.describe() + ")";
}

// The leading "; " lets the result follow the status and duration directly, as in "exit 0 in 4 ms;
// no output".
std::string output(std::string_view stdout_bytes, std::string_view stderr_bytes) {
    std::string text;
    if (!stdout_bytes.empty()) text += "; stdout: " + excerpt(stdout_bytes);
    if (!stderr_bytes.empty()) text += "; stderr: " + excerpt(stderr_bytes);
    return text.empty() ? "; no output" : text;
}

// duration_cast truncates, so 4.9 ms reads "4 ms" and anything under a millisecond "0 ms".
std::string duration(std::chrono::steady_clock::duration elapsed) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + " ms";
}

}  // namespace trace_text

// The tracing switch is read once, here; when it is off, open_ stays false and the later calls
// print nothing.
CommandTrace::CommandTrace(const platform::StartOptions& launch, std::optional<std::size_t> stdin_size,
                           Placement placement)
    : open_(context::debug_aids().trace_commands), start_(std::chrono::steady_clock::now()) {
    if (!open_) return;
    const std::string command = trace_text::command(launch);
    std::string notes = trace_text::environment_changes(launch);
    // Joins notes with "; ", while environment changes are already joined with ", ", as in "(A=1,
    // B removed; stdin 12 bytes)".
    auto note = [&](std::string text) { notes += (notes.empty() ? "" : "; ") + text; };
    if (stdin_size) note("stdin " + std::to_string(*stdin_size) + " bytes");
    if (placement == Placement::background) note("in the background");
    context::print_err("+ " + command + (notes.empty() ? "" : "  (" + notes + ")") + "\n");
    prefix_ = placement == Placement::background ? "  " + command + ": " : "  ";
}

// Closing the source hands over the right to the end line, so the moved-from object cannot print a
// second one.
CommandTrace::CommandTrace(CommandTrace&& other) noexcept
    : open_(std::exchange(other.open_, false)),
      stopped_(other.stopped_),
      prefix_(std::move(other.prefix_)),
      start_(other.start_) {}

void CommandTrace::could_not_start(std::string_view program, const std::error_code& error) {
    end_line("could not start " + trace_text::path(program) + ": " + platform::describe(error));
}

void CommandTrace::could_not_wait(const std::error_code& error) {
    end_line("could not be waited for after " + trace_text::duration(std::chrono::steady_clock::now() - start_) +
             ": " + platform::describe(error));
}

void CommandTrace::ended(const platform::ExitStatus& status, std::string_view stdout_bytes,
                         std::string_view stderr_bytes) {
    end_line(trace_text::status(status) + " in " + trace_text::duration(std::chrono::steady_clock::now() - start_) +
             trace_text::output(stdout_bytes, stderr_bytes));
}

void CommandTrace::ended(const platform::ExitStatus& status) {
    end_line(trace_text::status(status) + " in " + trace_text::duration(std::chrono::steady_clock::now() - start_) +
             "; output read by the test itself");
}

void CommandTrace::stopped() noexcept { stopped_ = true; }

// The early return spares the text when there is nothing to print. Building the text can throw
// before end_line is entered, so the handler closes the trace itself.
void CommandTrace::let_go() noexcept {
    if (!open_) return;
    try {
        end_line("let go after " + trace_text::duration(std::chrono::steady_clock::now() - start_) +
                 " without waiting for its end");
    } catch (...) {
        open_ = false;
    }
}

void CommandTrace::end_line(std::string_view text) {
    if (!open_) return;
    // Closed before printing, so that a print that throws is not followed by another attempt.
    open_ = false;
    context::print_err(prefix_ + (stopped_ ? "stopped by the test; " : "") + std::string(text) + "\n");
}

}  // namespace nv::harness
