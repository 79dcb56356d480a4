#include "harness/checks.hpp"

namespace nv::harness {

void check_eq(long long left, long long right, std::string_view message, const std::source_location& location) {
    if (left == right) return;
    fail("assertion `left == right` failed: " + std::string(message) + "\n  left: " + std::to_string(left) +
             "\n right: " + std::to_string(right),
         location);
}

void check_eq_plain(long long left, long long right, const std::source_location& location) {
    if (left == right) return;
    fail("assertion `left == right` failed\n  left: " + std::to_string(left) + "\n right: " + std::to_string(right),
         location);
}

void check(bool condition, std::string_view message, const std::source_location& location) {
    if (!condition) fail(std::string(message), location);
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

void check_stderr_contains(const Outcome& outcome, std::string_view needle, std::string_view message,
                           const std::source_location& location) {
    const std::string err = outcome.stderr_text();
    check(contains(err, needle), std::string(message) + err, location);
}

void check_stderr_lacks(const Outcome& outcome, std::string_view needle, std::string_view message,
                        const std::source_location& location) {
    const std::string err = outcome.stderr_text();
    check(!contains(err, needle), std::string(message) + err, location);
}

Outcome run(std::string_view context, const Command& command, const std::source_location& location) {
    return must(context, [&] { return run_to_completion(command); }, location);
}

Outcome run(const Command& command, const std::source_location& location) {
    return must([&] { return run_to_completion(command); }, location);
}

void run_ignored(const Command& command) noexcept {
    try {
        run_to_completion(command);
    } catch (...) {
    }
}

}  // namespace nv::harness
