// Text to and from a Windows console, which speaks UTF-16: a write cut into
// pieces never splits a character, and typed text arrives as UTF-8 whatever
// the console's code page. The console calls themselves need a real console
// (docs/windows-first-run.md); these are the rules around them.
#include "platform/windows.hpp"

#include <gtest/gtest.h>

namespace nv::platform::win {
namespace {

const std::wstring emoji = L"\U0001F600";  // two units: a surrogate pair

struct CutCase {
    const char* label;
    std::wstring text;
    std::size_t limit;
    std::size_t expected;
};

TEST(ConsoleWrites, EndOnAWholeCharacter) {
    const CutCase cases[] = {
        {"shorter_than_the_limit", L"abc", 8, 3},
        {"exactly_the_limit", L"abcd", 4, 4},
        {"cut_between_plain_units", L"abcdef", 4, 4},
        {"cut_inside_a_pair_backs_off", L"abc" + emoji + L"x", 4, 3},
        {"cut_after_a_pair", L"ab" + emoji + L"x", 4, 4},
        {"cut_before_a_pair", L"abcd" + emoji, 4, 4},
        {"pairs_only", emoji + emoji + emoji, 5, 4},
        {"an_unpaired_low_half_is_cut_like_any_unit", std::wstring(L"ab\xDC00x"), 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_character_units(c.text, c.limit), c.expected) << c.label;
    }
}

TEST(ConsoleWrites, PiecesOfTheLimitJoinToTheWholeText) {
    // An emoji at every offset around the console's 8192-unit piece.
    for (std::size_t before = 8185; before <= 8195; ++before) {
        const std::wstring text = std::wstring(before, L'a') + emoji + std::wstring(9000, L'b') + emoji;
        std::wstring_view rest(text);
        std::wstring joined;
        while (!rest.empty()) {
            const std::size_t take = whole_character_units(rest, 8192);
            ASSERT_GT(take, 0u);
            const wchar_t last = rest[take - 1];
            EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a piece ends inside a pair, " << before << " before";
            joined += rest.substr(0, take);
            rest.remove_prefix(take);
        }
        EXPECT_EQ(joined, text);
    }
}

struct TypedCase {
    const char* label;
    std::wstring typed;
    std::string expected;
};

TEST(ConsoleInput, ArrivesAsUtf8UpToCtrlZWithPlainLineEnds) {
    const TypedCase cases[] = {
        {"code_page_437_has_no_euro", L"\u00e4\u00f6\u00fc \u20ac\r\n", "\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac\n"},
        {"a_pair_becomes_one_character", L"hi " + emoji + L"\r\n", "hi \xf0\x9f\x98\x80\n"},
        {"ctrl_z_ends_the_input", L"one\r\ntwo\x1a\r\n", "one\ntwo"},
        {"ctrl_z_alone", L"\x1a\r\n", ""},
        {"nothing_typed", L"", ""},
        {"a_lone_carriage_return_stays", L"a\rb\r\n", "a\rb\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(console_input_to_utf8(c.typed), c.expected) << c.label;
}

}  // namespace
}  // namespace nv::platform::win
