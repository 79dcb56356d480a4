// The synthetic registry both runners get for the overhead comparison: the
// same number of tests, the same names, the same empty body. The count comes
// from NV_BENCH_TESTS (default 10000), so one build serves every size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nv::bench {

inline constexpr char trivial_count_variable[] = "NV_BENCH_TESTS";

// The number of tests to register; throws std::invalid_argument on a value
// that is not a whole number.
std::size_t trivial_test_count();

// "trivial_00000", "trivial_00001", ...: in byte order, as a registry must be.
std::vector<std::string> trivial_test_names(std::size_t count);

// The body of every trivial test: it does nothing the compiler may drop.
void trivial_test_body();

}  // namespace nv::bench
