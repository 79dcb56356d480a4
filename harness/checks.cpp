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

}  // namespace nv::harness
