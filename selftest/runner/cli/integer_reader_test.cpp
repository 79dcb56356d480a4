// The integer reader shared by --test-threads, --shuffle-seed and the
// environment variables.
#include "runner/cli/integer_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace nv::runner::cli {
namespace {

struct IntegerCase {
    std::string text;
    std::uint64_t largest;
    std::uint64_t value;                // expected when error is empty
    std::optional<IntegerError> error;
};

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << "\"" << c.text << "\" largest " << c.largest; }

class ReadUnsigned : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadUnsigned, ValueOrFirstProblem) {
    const auto& c = GetParam();
    const auto reading = read_unsigned(c.text, c.largest);
    EXPECT_EQ(reading.error, c.error);
    if (!c.error) {
        EXPECT_EQ(reading.value, c.value);
    }
}

constexpr std::uint64_t u64_max = UINT64_MAX;
constexpr auto invalid = IntegerError::invalid_digit;
constexpr auto too_large = IntegerError::too_large;

INSTANTIATE_TEST_SUITE_P(Table, ReadUnsigned,
                         testing::Values(IntegerCase{"0", u64_max, 0, std::nullopt},
                                         IntegerCase{"42", u64_max, 42, std::nullopt},
                                         IntegerCase{"+42", u64_max, 42, std::nullopt},
                                         IntegerCase{"007", u64_max, 7, std::nullopt},
                                         IntegerCase{"18446744073709551615", u64_max, u64_max, std::nullopt},
                                         IntegerCase{"", u64_max, 0, IntegerError::empty},
                                         IntegerCase{"+", u64_max, 0, invalid},
                                         IntegerCase{"-", u64_max, 0, invalid},
                                         IntegerCase{"-0", u64_max, 0, invalid},
                                         IntegerCase{"++1", u64_max, 0, invalid},
                                         IntegerCase{" 1", u64_max, 0, invalid},
                                         IntegerCase{"1 ", u64_max, 0, invalid},
                                         IntegerCase{"0x10", u64_max, 0, invalid},
                                         IntegerCase{"1e3", u64_max, 0, invalid},
                                         IntegerCase{"\xd9\xa3", u64_max, 0, invalid},  // ARABIC-INDIC THREE
                                         IntegerCase{"18446744073709551616", u64_max, 0, too_large},
                                         IntegerCase{"99999999999999999999", u64_max, 0, too_large},
                                         // The first problem met left to right is reported.
                                         IntegerCase{"99999999999999999999x", u64_max, 0, too_large},
                                         IntegerCase{"1x99999999999999999999", u64_max, 0, invalid},
                                         // A smaller target type.
                                         IntegerCase{"255", 255, 255, std::nullopt},
                                         IntegerCase{"256", 255, 0, too_large},
                                         IntegerCase{"260", 255, 0, too_large}));

TEST(IntegerErrorMessages, AreTheFixedTexts) {
    EXPECT_EQ(message_of(IntegerError::empty), "cannot parse integer from empty string");
    EXPECT_EQ(message_of(IntegerError::invalid_digit), "invalid digit found in string");
    EXPECT_EQ(message_of(IntegerError::too_large), "number too large to fit in target type");
}

TEST(ReadWord, UsesTheMachineWordSize) {
    const std::string largest = std::to_string(SIZE_MAX);
    EXPECT_EQ(read_word(largest).value, SIZE_MAX);
    if constexpr (SIZE_MAX < UINT64_MAX) {
        EXPECT_EQ(read_word(std::to_string(std::uint64_t{SIZE_MAX} + 1)).error, IntegerError::too_large);
    } else {
        EXPECT_EQ(read_word("18446744073709551616").error, IntegerError::too_large);
    }
}

}  // namespace
}  // namespace nv::runner::cli
