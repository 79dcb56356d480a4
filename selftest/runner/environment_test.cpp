// The lookup that treats values that are not valid UTF-8 as unset, and the
// variables the execution code reads when a run needs them.
#include "fake_environment.hpp"
#include "runner/runtime_variables.hpp"
#include "runner/environment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nv::runner::selftest {
namespace {

// An empty value is still a value and must come back as an empty string. Only a value that is not
// UTF-8 is treated like a missing one, so callers cannot tell "BROKEN" from "UNSET".
TEST(GetUnicode, PassesValidValuesThrough) {
    const auto env = fake_environment({{"SET", "value"}, {"EMPTY", ""}, {"BROKEN", not_utf8}});
    EXPECT_EQ(get_unicode(env, "SET"), "value");
    EXPECT_EQ(get_unicode(env, "EMPTY"), "");
    EXPECT_EQ(get_unicode(env, "BROKEN"), std::nullopt);
    EXPECT_EQ(get_unicode(env, "UNSET"), std::nullopt);
}

// What the variable holds and what reading it must give. An empty count alone is ambiguous, since
// it stands for both unset and refused; the error text, empty when there is nothing to complain
// about, tells the two apart.
struct ThreadVariableCase {
    std::string label;
    std::optional<std::string> value;  // empty: unset
    std::optional<std::size_t> count;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const ThreadVariableCase& c, std::ostream* out) { *out << c.label; }

class ThreadCountVariable : public testing::TestWithParam<ThreadVariableCase> {};

TEST_P(ThreadCountVariable, CountOrFailureMessage) {
    const auto& c = GetParam();
    Variables variables;
    // The variable is added only when the case has a value, which keeps unset apart from set to an
    // empty string: the first is fine, the second is refused.
    if (c.value) variables.emplace("VESK_TEST_THREADS", *c.value);
    // The error starts out filled so that the cases expecting an empty one show that the function
    // clears it, and does not merely leave it alone on success.
    std::string error = "left over from before";
    const auto count = read_thread_count_variable(fake_environment(variables), error);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(error, c.error);
}

// The message repeats the value exactly as it was set, so an empty one shows as two backticks with
// nothing between them.
std::string should_be_positive(const std::string& value) {
    return "VESK_TEST_THREADS is `" + value + "`, should be a positive integer.";
}

// A leading plus is accepted, but zero is refused although it is a number. The last value has
// twenty digits and is above 18446744073709551615, the largest 64-bit count, so it must be refused
// and not wrap round to some smaller number.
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

// Unlike the thread count, the size is not optional: a refused value still yields a usable size,
// so only the error tells the caller that something was wrong.
struct StackVariableCase {
    std::string label;
    std::optional<std::string> value;
    std::size_t bytes;
    std::string error;  // empty: the value is taken
};

void PrintTo(const StackVariableCase& c, std::ostream* out) { *out << c.label; }

class MinStackVariable : public testing::TestWithParam<StackVariableCase> {};

// Checks the size and the message together, again with a stale error to be cleared. For "8M" the
// result is 2097152 bytes along with a message, while "1" is returned as 1 without one, so no
// minimum is applied at this step.
TEST_P(MinStackVariable, SizeOrFailureMessage) {
    const auto& c = GetParam();
    Variables variables;
    if (c.value) variables.emplace("VESK_TEST_MIN_STACK", *c.value);
    std::string error = "left over from before";
    EXPECT_EQ(read_min_stack_variable(fake_environment(variables), error), c.bytes);
    EXPECT_EQ(error, c.error);
}

// 2 * 1024 * 1024. This is the result both when the variable is unset and when its text is
// refused.
constexpr std::size_t two_mib = 2097152;

// Expected for text that is not a plain whole number. A unit as in "8M", an exponent as in "1e15"
// and a leading blank are all refused, and the blank is kept in the quoted value.
std::string should_be_bytes(const std::string& value) {
    return "VESK_TEST_MIN_STACK is `" + value + "`, should be a number of bytes.";
}

// Whether a size can be had is for the thread start to find out
// (execution_test.cpp); here only whether the text is a size.
INSTANTIATE_TEST_SUITE_P(Table, MinStackVariable,
                         testing::Values(StackVariableCase{"unset", std::nullopt, two_mib, ""},
                                         StackVariableCase{"not_utf8_is_unset", not_utf8, two_mib, ""},
                                         StackVariableCase{"set", "8388608", 8388608, ""},
                                         StackVariableCase{"plus_sign", "+8388608", 8388608, ""},
                                         StackVariableCase{"below_the_floor_is_still_a_size", "1", 1, ""},
                                         StackVariableCase{"more_than_any_thread_gets_is_still_a_size",
                                                           "1000000000000000", 1000000000000000, ""},
                                         StackVariableCase{"letters", "8M", two_mib, should_be_bytes("8M")},
                                         StackVariableCase{"exponent", "1e15", two_mib, should_be_bytes("1e15")},
                                         StackVariableCase{"empty", "", two_mib, should_be_bytes("")},
                                         StackVariableCase{"blank", " 8388608", two_mib, should_be_bytes(" 8388608")},
                                         StackVariableCase{"negative", "-1", two_mib, should_be_bytes("-1")},
                                         StackVariableCase{"too_large", "99999999999999999999", two_mib,
                                                           should_be_bytes("99999999999999999999")}),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace nv::runner::selftest
