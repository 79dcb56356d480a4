// Golden files: the exact bytes an output is expected to have, kept beside
// the tests that compare them (report/golden/, cli/golden/). Run the tests
// with NV_REGENERATE_GOLDEN=1 to rewrite them from the current output: each
// rewrite also fails its test, so nobody ships a rewrite nobody reviewed;
// review the diff, then run again without the variable.
#pragma once

#include <string>
#include <string_view>

namespace nv::runner::selftest {

// Compares `actual` with the golden file `name` in the folder `dir`, or
// rewrites the file (and fails) when regeneration is asked for. Reports a
// gtest failure on a mismatch.
void expect_golden(std::string_view dir, std::string_view name, const std::string& actual);

}  // namespace nv::runner::selftest
