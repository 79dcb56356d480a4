/*
 * Checks three UTF-8 functions against tables of byte strings: replacing bad bytes, judging a
 * whole string, and measuring the character at an offset. Overlong forms, surrogates and values
 * above U+10FFFF appear in all three tables, so the functions have to agree on what is well
 * formed. The tests share no state beyond the replacement constant, and each failure names its
 * case by label or by its bytes.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace nv::common {
namespace {

constexpr const char* fffd = "\xEF\xBF\xBD";

struct LossyCase {
    std::string bytes;
    std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    // A maximal subpart is the longest run that could still begin a character. E2 82 is such a
    // run, so it yields one replacement; ED cannot be followed by A0, so ED A0 80 yields three.
    // "a\x80" is split from "b" because a hex escape would take the b as another digit.
    const LossyCase cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                       // valid two-byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                         // valid four-byte
        {"a\x80" "b", std::string("a") + fffd + "b"},                     // lone continuation
        {"\xC3", fffd},                                                   // truncated at end
        {"\xE2\x82", fffd},                                               // truncated three-byte: one replacement
        {"\xE2\x82z", std::string(fffd) + "z"},
        {"\xED\xA0\x80", std::string(fffd) + fffd + fffd},                // surrogate: each byte
        {"\xC0\xAF", std::string(fffd) + fffd},                           // overlong
        {"\xF4\x90\x80\x80", std::string(fffd) + fffd + fffd + fffd},     // above U+10FFFF
        {"\xFF\xFE", std::string(fffd) + fffd},
        {"\r\n", "\r\n"},                                                 // line endings unchanged
    };
    for (const LossyCase& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << "input bytes: " << testing::PrintToString(c.bytes);
        // No input holds U+FFFD itself, so unchanged text means nothing was replaced. A new case
        // containing a genuine U+FFFD still fits, being valid and unchanged.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << testing::PrintToString(c.bytes);
    }
}

struct ValidityCase {
    const char* label;
    std::string bytes;
    bool valid;
};

TEST(Utf8Validity, AcceptsOnlyWellFormedText) {
    // The upper limit is tested from both sides: F4 8F BF BF is U+10FFFF, and F4 90 80 80 is the
    // next value.
    const ValidityCase cases[] = {
        {"empty", "", true},
        {"ascii", "abc 123", true},
        {"two_bytes", "\xc3\xa9", true},
        {"three_bytes", "\xe2\x82\xac", true},
        {"four_bytes", "\xf0\x9f\x98\x80", true},
        {"largest_code_point", "\xf4\x8f\xbf\xbf", true},
        {"stray_continuation", "\x80", false},
        {"byte_ff", "a\xff", false},
        {"truncated_two_bytes", "\xc3", false},
        {"truncated_four_bytes", "\xf0\x9f\x98", false},
        {"bad_continuation", "\xc3\x28", false},
        {"overlong_slash", "\xc0\xaf", false},
        {"overlong_three_bytes", "\xe0\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"beyond_unicode", "\xf4\x90\x80\x80", false},
        {"five_byte_lead", "\xf8\x88\x80\x80\x80", false},
    };
    for (const ValidityCase& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.label;
}

struct LengthCase {
    const char* label;
    std::string bytes;
    std::size_t at;
    std::size_t length;  // 0: no well-formed character starts there
};

TEST(Utf8CharacterLength, CountsTheWholeCharacterOrNothing) {
    // The NUL case needs the count constructor, since a "\0" literal would convert to an empty
    // string.
    const LengthCase cases[] = {
        {"ascii", "a", 0, 1},
        {"nul", std::string(1, '\0'), 0, 1},
        {"two_bytes", "\xc3\xa9", 0, 2},
        {"three_bytes", "\xe2\x82\xac", 0, 3},
        {"four_bytes", "\xf0\x9f\x98\x80", 0, 4},
        {"after_ascii", "ab\xc3\xa9", 2, 2},
        {"inside_a_character", "\xc3\xa9", 1, 0},
        {"truncated_at_end", "a\xe2\x82", 1, 0},
        {"overlong", "\xc0\xaf", 0, 0},
        {"overlong_four_bytes", "\xf0\x8f\xbf\xbf", 0, 0},
        {"surrogate", "\xed\xb0\x80", 0, 0},
        {"beyond_unicode", "\xf4\x90\x80\x80", 0, 0},
        {"bad_second_byte", "\xe2\x28\xac", 0, 0},
        {"byte_ff", "\xff", 0, 0},
    };
    for (const LengthCase& c : cases) EXPECT_EQ(utf8_character_length(c.bytes, c.at), c.length) << c.label;
}

}  // namespace
}  // namespace nv::common
