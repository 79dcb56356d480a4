/*
 * Sizes the synthetic registry from the environment, builds its names by index, and gives its
 * tests a body that bumps one shared counter.
 */
#include "bench/trivial_registry.hpp"

#include "platform/system.hpp"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace nv::bench {

std::size_t trivial_test_count() {
    const auto text = platform::get_env(trivial_count_variable);
    if (!text) return 10000;
    std::size_t used = 0;
    const unsigned long long count = std::stoull(*text, &used);
    // stoull stops at the first non-digit: "12x" leaves used at 2 against a size of 3, so it
    // throws.
    if (used != text->size())
        throw std::invalid_argument(std::string(trivial_count_variable) + " is not a count: " + *text);
    return count;
}

std::vector<std::string> trivial_test_names(std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        // Zero-padding to five digits keeps byte order equal to numeric order for counts up to
        // 100000: 00009 sorts before 00010.
        std::snprintf(name, sizeof name, "trivial_%05zu", i);
        names.emplace_back(name);
    }
    return names;
}

namespace {
std::atomic<unsigned> runs{0};
}

// Relaxed is enough: no other data is ordered by this counter.
void trivial_test_body() { runs.fetch_add(1, std::memory_order_relaxed); }

}  // namespace nv::bench
