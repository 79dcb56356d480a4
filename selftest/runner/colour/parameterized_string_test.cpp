// The parameter language of terminal capabilities.
#include <gtest/gtest.h>

#include "runner/colour/parameterized_string.hpp"

namespace nv::runner::selftest {
namespace {

using runner::colour::CapParameter;
using runner::colour::expand_parameterized;
using runner::colour::ExpansionError;
using runner::colour::strip_padding;

// One capability, the parameters given to it and the exact text it must produce.
struct ExpandCase {
    const char* label;
    // A std::string, while the label is a plain pointer, because this is what expand_parameterized
    // is given.
    std::string capability;
    // Read by %p1 to %p9. A parameter that is used but not given counts as zero, which is why
    // several rows pass none.
    std::vector<CapParameter> parameters;
    // Operators only change the stack, so a row sees their result through a printing command such
    // as %d at the end.
    std::string expected;
};

class Expand : public testing::TestWithParam<ExpandCase> {};

// The parameters are stated in full by each row; state such as the variables set with %P is not
// carried from one row to the next by the test.
TEST_P(Expand, GivesTheSequence) {
    EXPECT_EQ(expand_parameterized(GetParam().capability, GetParam().parameters), GetParam().expected);
}

// Turns plain numbers into parameters, so that rows stay short: ints({'x'}) holds the character's
// code, which %c prints as "x" again. Rows with string parameters build their vector themselves.
std::vector<CapParameter> ints(std::initializer_list<std::int32_t> values) {
    return std::vector<CapParameter>(values.begin(), values.end());
}

// The 256-colour setaf of common terminal emulators.
const std::string setaf_256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// In setaf_256, 12 is not below 8 but is below 16, so "9" is printed, then 12 - 8 = 4, giving 94;
// 200 fails both tests and takes the last branch. For binary operators the value pushed first is
// the left one: 3 and 10 give -7. Skipping a branch must step over nested conditions and over
// quoted or braced constants, or the ';' in %';' would end it too early. Popping an empty stack
// gives zero, so "%d%+%d%s" prints three zeros.
INSTANTIATE_TEST_SUITE_P(
    Language, Expand,
    testing::Values(
        ExpandCase{"Literal", "\x1b[m", {}, "\x1b[m"},
        ExpandCase{"Percent", "100%%", {}, "100%"},
        ExpandCase{"EightColourSetaf", "\x1b[3%p1%dm", ints({2}), "\x1b[32m"},
        ExpandCase{"MissingParameterIsZero", "\x1b[3%p1%dm", {}, "\x1b[30m"},
        ExpandCase{"Setaf256Low", setaf_256, ints({3}), "\x1b[33m"},
        ExpandCase{"Setaf256Bright", setaf_256, ints({12}), "\x1b[94m"},
        ExpandCase{"Setaf256High", setaf_256, ints({200}), "\x1b[38;5;200m"},
        ExpandCase{"SecondParameter", "%p2%d,%p1%d", ints({1, 2}), "2,1"},
        ExpandCase{"NinthParameter", "%p9%d", ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), "9"},
        ExpandCase{"IncrementFirstTwo", "%i%p1%d;%p2%d;%p3%d", ints({0, 9, 5}), "1;10;5"},
        ExpandCase{"CursorAddress", "\x1b[%i%p1%d;%p2%dH", ints({4, 7}), "\x1b[5;8H"},
        ExpandCase{"IntegerConstant", "%{42}%d", {}, "42"},
        ExpandCase{"CharConstant", "%'A'%d", {}, "65"},
        ExpandCase{"CharOutput", "%p1%c", ints({'x'}), "x"},
        ExpandCase{"CharConstantPercent", "%'%'%c", {}, "%"},
        ExpandCase{"Add", "%p1%p2%+%d", ints({3, 4}), "7"},
        ExpandCase{"Subtract", "%p1%p2%-%d", ints({3, 10}), "-7"},
        ExpandCase{"Multiply", "%p1%p2%*%d", ints({6, 7}), "42"},
        ExpandCase{"Divide", "%p1%p2%/%d", ints({17, 5}), "3"},
        ExpandCase{"Modulo", "%p1%p2%m%d", ints({17, 5}), "2"},
        ExpandCase{"DivideByZero", "%p1%{0}%/%d", ints({17}), "0"},
        ExpandCase{"ModuloByZero", "%p1%{0}%m%d", ints({17}), "0"},
        ExpandCase{"BitAnd", "%p1%{6}%&%d", ints({12}), "4"},
        ExpandCase{"BitOr", "%p1%{6}%|%d", ints({12}), "14"},
        ExpandCase{"BitXor", "%p1%{6}%^%d", ints({12}), "10"},
        ExpandCase{"Equal", "%p1%{5}%=%d", ints({5}), "1"},
        ExpandCase{"Less", "%p1%{5}%<%d", ints({4}), "1"},
        ExpandCase{"Greater", "%p1%{5}%>%d", ints({4}), "0"},
        ExpandCase{"LogicalAnd", "%p1%p2%A%d", ints({3, 0}), "0"},
        ExpandCase{"LogicalOr", "%p1%p2%O%d", ints({0, 7}), "1"},
        ExpandCase{"Not", "%p1%!%d", ints({0}), "1"},
        ExpandCase{"Complement", "%p1%~%d", ints({0}), "-1"},
        ExpandCase{"Wraps", "%{2147483647}%{1}%+%d", {}, "-2147483648"},
        ExpandCase{"Variables", "%p1%Pa%p2%PZ%gZ%d%ga%d", ints({1, 2}), "21"},
        ExpandCase{"UnsetVariableIsZero", "%gb%d", {}, "0"},
        ExpandCase{"IfTrue", "%?%p1%tyes%eno%;", ints({1}), "yes"},
        ExpandCase{"IfFalse", "%?%p1%tyes%eno%;", ints({0}), "no"},
        ExpandCase{"IfWithoutElse", "a%?%p1%tb%;c", ints({0}), "ac"},
        ExpandCase{"ElseIfChainFirst", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", ints({1}), "one"},
        ExpandCase{"ElseIfChainSecond", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", ints({2}), "two"},
        ExpandCase{"ElseIfChainLast", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", ints({3}), "other"},
        ExpandCase{"NestedSkipped", "%?%p1%t%?%p2%tA%eB%;%eC%;", ints({0, 1}), "C"},
        ExpandCase{"NestedTaken", "%?%p1%t%?%p2%tA%eB%;%eC%;", ints({1, 0}), "B"},
        ExpandCase{"SkipOverQuotedSemicolon", "%?%p1%t%';'%c%eE%;!", ints({0}), "E!"},
        ExpandCase{"SkipOverConstant", "%?%p1%t%{59}%c%eE%;!", ints({0}), "E!"},
        ExpandCase{"ZeroPadded", "%p1%03d", ints({7}), "007"},
        ExpandCase{"Width", "[%p1%5d]", ints({42}), "[   42]"},
        ExpandCase{"LeftAlignNeedsColon", "[%p1%:-5d]", ints({42}), "[42   ]"},
        ExpandCase{"PlusFlag", "%p1%:+d", ints({5}), "+5"},
        ExpandCase{"SpaceFlag", "%p1% d", ints({5}), " 5"},
        ExpandCase{"Hex", "%p1%x/%p1%X/%p1%#x", ints({255}), "ff/FF/0xff"},
        ExpandCase{"Octal", "%p1%o", ints({8}), "10"},
        ExpandCase{"Precision", "%p1%.3d", ints({5}), "005"},
        ExpandCase{"StringParameter", "<%p1%s>", std::vector<CapParameter>{std::string("title")}, "<title>"},
        ExpandCase{"StringWidth", "<%p1%8s>", std::vector<CapParameter>{std::string("ab")}, "<      ab>"},
        ExpandCase{"StringLength", "%p1%l%d", std::vector<CapParameter>{std::string("abcd")}, "4"},
        ExpandCase{"EmptyStackIsZero", "%d%+%d%s", {}, "000"},
        ExpandCase{"NumberAsString", "%{5}%s", {}, "5"},
        ExpandCase{"StringAsNumber", "%p1%d", std::vector<CapParameter>{std::string("7")}, "0"},
        ExpandCase{"SgrAllOff", "\x1b[0%?%p1%p6%|%t;1%;%?%p2%t;4%;m", {}, "\x1b[0m"},
        ExpandCase{"SgrBoldUnderline", "\x1b[0%?%p1%p6%|%t;1%;%?%p2%t;4%;m", ints({0, 1, 0, 0, 0, 1}), "\x1b[0;1;4m"}),
    [](const auto& info) { return std::string(info.param.label); });

// A malformed capability and a fragment of the error it must raise.
struct BadCase {
    const char* label;
    std::string capability;
    // Only a part of the message, so the wording around it may change without touching the rows.
    const char* message_part;
};

class ExpandRejects : public testing::TestWithParam<BadCase> {};

// Uses try and catch instead of EXPECT_THROW because the text of the error is checked as well. An
// exception of another type is not caught here and fails the test.
TEST_P(ExpandRejects, WithAClearError) {
    try {
        // No parameters are passed, and missing ones count as zero, so the error can only come
        // from the capability text.
        expand_parameterized(GetParam().capability, {});
        // Reached only if nothing was thrown. FAIL() records the failure and returns from the
        // test.
        FAIL() << "accepted " << GetParam().capability;
    } catch (const ExpansionError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().message_part), std::string::npos) << message;
        // The whole capability must be quoted, so that whoever reads the error can tell which
        // string of a description is broken.
        EXPECT_NE(message.find(GetParam().capability), std::string::npos) << "the message names the capability";
    }
}

// Numbering starts at 1, so %p0 is refused just like a letter. "%:-5" has a flag and a width but
// ends before a conversion, and is reported as an unknown command. Integer constants need at least
// one digit and a closing brace. The width 99999 is well formed but over the accepted size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandRejects,
    testing::Values(BadCase{"TrailingPercent", "abc%", "capability ends"},
                    BadCase{"ParameterZero", "%p0%d", "bad parameter number"},
                    BadCase{"ParameterLetter", "%px", "bad parameter number"},
                    BadCase{"UnknownCommand", "%z", "unknown command"},
                    BadCase{"FlagsWithoutConversion", "%:-5", "unknown command"},
                    BadCase{"UnclosedCharConstant", "%'ab", "not closed"},
                    BadCase{"UnclosedIntegerConstant", "%{12", "integer constant"},
                    BadCase{"EmptyIntegerConstant", "%{}", "integer constant"},
                    BadCase{"BadVariable", "%P1", "bad variable name"},
                    BadCase{"HugeWidth", "%99999d", "too large"}),
    [](const auto& info) { return std::string(info.param.label); });

// The capability uses only %p1, so it is the number of parameters, 10 against a limit of 9, that
// causes the error.
TEST(ExpandParameters, AtMostNine) {
    // Round brackets make this ten copies of the number 1; braces would ask for a list of elements
    // instead.
    const std::vector<CapParameter> ten(10, std::int32_t{1});
    EXPECT_THROW(expand_parameterized("%p1%d", ten), ExpansionError);
}

// Has no label because the inputs contain characters that test names may not have; GoogleTest
// numbers these cases instead.
struct PaddingCase {
    std::string input;
    std::string expected;
};

class StripPadding : public testing::TestWithParam<PaddingCase> {};

// Works on the text alone, with no parameters: padding is a matter of the written form and not of
// the expansion.
TEST_P(StripPadding, RemovesOnlyWellFormedDelays) { EXPECT_EQ(strip_padding(GetParam().input), GetParam().expected); }

// A delay is "$<", a number that may have a fraction, optional '*' and '/' marks, and ">".
// Anything else stays as it was: letters, no number at all, or a missing ">". Delays may follow
// one another directly. In "$$<1>" the first dollar is ordinary text and only "$<1>" goes, which
// leaves "$".
INSTANTIATE_TEST_SUITE_P(Cases, StripPadding,
                         testing::Values(PaddingCase{"\x1b[m$<2>", "\x1b[m"},
                                         PaddingCase{"a$<1.5*/>b", "ab"},
                                         PaddingCase{"$<5>$<3*>x", "x"},
                                         PaddingCase{"cost $<abc>", "cost $<abc>"},
                                         PaddingCase{"$<>", "$<>"},
                                         PaddingCase{"$<12", "$<12"},
                                         PaddingCase{"$$<1>", "$"}));

}  // namespace
}  // namespace nv::runner::selftest
