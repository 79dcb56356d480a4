// The lookup that treats values that are not valid UTF-8 as unset, and the
// variables the execution code reads when a run needs them.
#include "fake_environment.hpp"
#include "runner/runtime_variables.hpp"
#include "runner/environment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nv::runner::selftest {
namespace {

TEST(GetUnicode, PassesValidValuesThrough) {
    const auto env = fake_environment({{"SET", "value"}, {"EMPTY", ""}, {"BROKEN", not_utf8}});
    EXPECT_EQ(get_unicode(env, "SET"), "value");
    EXPECT_EQ(get_unicode(env, "EMPTY"), "");
    EXPECT_EQ(get_unicode(env, "BROKEN"), std::nullopt);
    EXPECT_EQ(get_unicode(env, "UNSET"), std::nullopt);
}

struct ThreadVariableCase {
    std::string label;
    std::optional<std::string> value;  // empty: unset
    std::optional<std::size_t> count;
    std::string error;
};

void PrintTo(const ThreadVariableCase& c, std::ostream* out) { *out << c.label; }

class ThreadCountVariable : public testing::TestWithParam<ThreadVariableCase> {};

TEST_P(ThreadCountVariable, CountOrFailureMessage) {
    const auto& c = GetParam();
    Variables variables;
    if (c.value) variables.emplace("VESK_TEST_THREADS", *c.value);
    std::string error = "left over from before";
    const auto count = read_thread_count_variable(fake_environment(variables), error);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(error, c.error);
}

std::string should_be_positive(const std::string& value) {
    return "VESK_TEST_THREADS is `" + value + "`, should be a positive integer.";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadCountVariable,
    testing::Values(ThreadVariableCase{"unset", std::nullopt, std::nullopt, ""},
                    ThreadVariableCase{"not_utf8_is_unset", not_utf8, std::nullopt, ""},
                    ThreadVariableCase{"four", "4", 4, ""},
                    ThreadVariableCase{"plus_sign", "+2", 2, ""},
                    ThreadVariableCase{"zero", "0", std::nullopt, should_be_positive("0")},
                    ThreadVariableCase{"letters", "abc", std::nullopt, should_be_positive("abc")},
                    ThreadVariableCase{"empty", "", std::nullopt, should_be_positive("")},
                    ThreadVariableCase{"negative", "-3", std::nullopt, should_be_positive("-3")},
                    ThreadVariableCase{"too_large", "99999999999999999999", std::nullopt,
                                       should_be_positive("99999999999999999999")}),
    [](const auto& info) { return info.param.label; });

struct StackVariableCase {
    std::string label;
    std::optional<std::string> value;
    std::size_t bytes;
};

void PrintTo(const StackVariableCase& c, std::ostream* out) { *out << c.label; }

class MinStackVariable : public testing::TestWithParam<StackVariableCase> {};

TEST_P(MinStackVariable, SizeOrDefault) {
    const auto& c = GetParam();
    Variables variables;
    if (c.value) variables.emplace("VESK_TEST_MIN_STACK", *c.value);
    EXPECT_EQ(read_min_stack_variable(fake_environment(variables)), c.bytes);
}

constexpr std::size_t two_mib = 2097152;

INSTANTIATE_TEST_SUITE_P(Table, MinStackVariable,
                         testing::Values(StackVariableCase{"unset", std::nullopt, two_mib},
                                         StackVariableCase{"set", "8388608", 8388608},
                                         StackVariableCase{"letters", "8M", two_mib},
                                         StackVariableCase{"empty", "", two_mib},
                                         StackVariableCase{"negative", "-1", two_mib},
                                         StackVariableCase{"too_large", "99999999999999999999", two_mib},
                                         StackVariableCase{"not_utf8", not_utf8, two_mib}),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace nv::runner::selftest
