// Text crosses into and out of paths as UTF-8 whatever the system's narrow
// encoding: "é" and "😀" come back as the same bytes, and "/" inside the text
// separates components.
#include "common/utf8_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nv::common {
namespace {

TEST(Utf8Path, TextComesBackAsTheSameBytes) {
    const std::string texts[] = {
        "plain",
        "\xC3\xA9t\xC3\xA9",                     // é: two-byte characters
        "\xE2\x82\xAC",                          // €: three bytes
        "\xF0\x9F\x98\x80",                      // 😀: four bytes, a surrogate pair in UTF-16
        "with space",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(utf8_of(path_from_utf8(text)), text) << testing::PrintToString(text);
}

TEST(Utf8Path, NamesTheSameFileAsTheUnicodeLiteral) {
    EXPECT_EQ(path_from_utf8("\xC3\xA9t\xC3\xA9"), std::filesystem::path(u8"\u00e9t\u00e9"));
    EXPECT_EQ(path_from_utf8("\xF0\x9F\x98\x80"), std::filesystem::path(u8"\U0001F600"));
    EXPECT_EQ(utf8_of(std::filesystem::path(u8"\u20ac")), "\xE2\x82\xAC");
}

TEST(Utf8Path, SlashSeparatesComponents) {
    const std::filesystem::path path = path_from_utf8("home/.plim/\xC3\xA9t\xC3\xA9");
    std::vector<std::string> components;
    for (const auto& part : path) components.push_back(utf8_of(part));
    EXPECT_EQ(components, (std::vector<std::string>{"home", ".plim", "\xC3\xA9t\xC3\xA9"}));
}

TEST(Utf8Path, EmptyTextIsTheEmptyPath) {
    EXPECT_TRUE(path_from_utf8("").empty());
    EXPECT_EQ(utf8_of(std::filesystem::path()), "");
}

}  // namespace
}  // namespace nv::common
