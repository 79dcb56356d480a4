// Which registry entries a listing or run takes, and in which order.
#pragma once

#include "runner/options.hpp"
#include "runner/registry.hpp"

#include <cstdint>
#include <vector>

namespace nv::runner {

// Filters, skip filters, expected-failure exclusion and the ignored rule, in
// that order; registry order is kept. Entries are copies, so the ignored
// flag can be cleared for `--include-ignored`/`--ignored`.
std::vector<TestEntry> select_tests(const RunnerOptions& options, Registry registry);

// The pseudo-random order for a seed: depends only on the seed and on the
// selected names in selection order.
void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed);

}  // namespace nv::runner
