// Golden files: the exact bytes a report is expected to produce, kept under
// selftest/runner/report/golden/. Run the tests with NV_REGENERATE_GOLDEN=1 to
// rewrite them from the current output (then review the diff).
#pragma once

#include <string>
#include <string_view>

namespace nv::selftest {

// Compares `actual` with the golden file `name`, or rewrites the file when
// regeneration is asked for. Reports a gtest failure on a mismatch.
void expect_golden(std::string_view name, const std::string& actual);

}  // namespace nv::selftest
