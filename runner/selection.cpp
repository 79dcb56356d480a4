#include "runner/selection.hpp"

#include "runner/siphash.hpp"

#include <algorithm>
#include <string>

namespace nv::runner {

namespace {

bool matches(std::string_view name, const std::string& filter, bool exact) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::ranges::any_of(filters, [&](const std::string& f) { return matches(name, f, exact); });
}

void append_le(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<TestEntry> select_tests(const RunnerOptions& options, Registry registry) {
    std::vector<TestEntry> selected;
    for (const TestEntry& entry : registry) {
        if (!options.filters.empty() && !matches_any(entry.name, options.filters, options.exact)) continue;
        if (matches_any(entry.name, options.skip, options.exact)) continue;
        if (options.exclude_expected_failures && entry.expected_failure.kind != ExpectedFailure::Kind::none)
            continue;
        if (options.run_ignored == RunIgnored::only && !entry.ignored) continue;
        TestEntry kept = entry;
        if (options.run_ignored != RunIgnored::no) kept.ignored = false;
        selected.push_back(kept);
    }
    return selected;
}

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed) {
    // H: the count, then per test its kind tag (8 zero bytes), name and 0xFF.
    std::string hashed;
    append_le(hashed, tests.size());
    for (const TestEntry& test : tests) {
        append_le(hashed, 0);
        hashed.append(test.name);
        hashed.push_back(static_cast<char>(0xff));
    }
    const std::uint64_t h = siphash13(0, 0, hashed);

    std::uint64_t state = seed;
    const std::size_t n = tests.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::string block;
        append_le(block, state);
        append_le(block, h);
        state = siphash13(0, 0, block);
        std::swap(tests[i], tests[i + static_cast<std::size_t>(state % (n - i))]);
    }
}

}  // namespace nv::runner
