// The runner's variables all live under its own prefix, VESK_TEST_ followed
// by capitals and underscores, and the list names each one once.
#include "common/runner_variables.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nv::common {
namespace {

TEST(RunnerVariables, EachIsARunnerNameListedOnce) {
    std::set<std::string_view> seen;
    for (const std::string_view name : runner_variables) {
        EXPECT_TRUE(name.starts_with("VESK_TEST_")) << name;
        EXPECT_GT(name.size(), std::string_view("VESK_TEST_").size()) << name;
        for (const char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '_') << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    }
}

}  // namespace
}  // namespace nv::common
