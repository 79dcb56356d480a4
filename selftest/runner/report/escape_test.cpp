// Escaping for json strings, XML attributes and CDATA sections.
#include <gtest/gtest.h>

#include "runner/report/escape.hpp"

namespace nv::runner::selftest {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    std::string input;
    std::string expected;
};

class JsonEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscape, WritesTheTableForm) { EXPECT_EQ(runner::json_escape(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, JsonEscape,
    testing::Values(EscapeCase{"plain text", "plain text"},
                    EscapeCase{"say \"hi\"", "say \\\"hi\\\""},
                    EscapeCase{"C:\\path", "C:\\\\path"},
                    EscapeCase{"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
                    EscapeCase{"\x00"s, "\\u0000"},
                    EscapeCase{"\x01", "\\u0001"},
                    EscapeCase{"\x0b", "\\u000b"},
                    EscapeCase{"\x1b[31m", "\\u001b[31m"},
                    EscapeCase{"\x1f", "\\u001f"},
                    EscapeCase{"\x7f", "\\u007f"},
                    EscapeCase{" ~/", " ~/"},
                    EscapeCase{"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
                    EscapeCase{"\xff\xfe", "\xff\xfe"},
                    EscapeCase{"q\"b\\t\tc\x01", "q\\\"b\\\\t\\tc\\u0001"}));

TEST(JsonEscapeAllBytes, EscapesExactlyTheControlBytesQuoteAndBackslash) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string input(1, static_cast<char>(byte));
        const std::string out = runner::json_escape(input);
        const bool must_escape = byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\';
        if (must_escape) {
            EXPECT_EQ(out.front(), '\\') << "byte " << byte;
            EXPECT_TRUE(out.size() == 2 || out.size() == 6) << "byte " << byte;
        } else {
            EXPECT_EQ(out, input) << "byte " << byte;
        }
    }
}

class XmlAttribute : public testing::TestWithParam<EscapeCase> {};

TEST_P(XmlAttribute, WritesTheEscapedValue) { EXPECT_EQ(runner::xml_attribute(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, XmlAttribute,
    testing::Values(EscapeCase{"native_setup", "native_setup"},
                    EscapeCase{"a & b", "a &amp; b"},
                    EscapeCase{"<tag>", "&lt;tag>"},
                    EscapeCase{"say \"x\"", "say &quot;x&quot;"},
                    EscapeCase{"it's", "it's"},
                    EscapeCase{"line\nbreak", "line&#xA;break"},
                    EscapeCase{"tab\tand\rreturn", "tab\tand\rreturn"},
                    // Characters XML forbids become visible json escapes.
                    EscapeCase{"\x1b[31mred", "\\u001b[31mred"},
                    EscapeCase{"nul\x00"s "x", "nul\\u0000x"},
                    EscapeCase{"\x01\x08\x0b\x0c\x1f", "\\u0001\\u0008\\u000b\\u000c\\u001f"},
                    EscapeCase{"\xef\xbf\xbe\xef\xbf\xbf", "\\ufffe\\uffff"},
                    EscapeCase{"\x7f", "\x7f"},
                    // Invalid UTF-8 is shown as U+FFFD.
                    EscapeCase{"bad\xff", "bad\xef\xbf\xbd"},
                    EscapeCase{"&amp;", "&amp;amp;"}));

class Cdata : public testing::TestWithParam<EscapeCase> {};

TEST_P(Cdata, WrapsInFourSteps) { EXPECT_EQ(runner::cdata(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, Cdata,
    testing::Values(
        EscapeCase{"", "<![CDATA[]]>"},
        EscapeCase{"plain", "<![CDATA[plain]]>"},
        EscapeCase{"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        EscapeCase{"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        EscapeCase{"one\ntwo", "<![CDATA[one]]>&#xA;<![CDATA[two]]>"},
        // The empty sections that line feeds next to each other make are removed.
        EscapeCase{"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        // Only the empty sections inside the text go; the outer wrapping stays.
        EscapeCase{"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        EscapeCase{"end\n", "<![CDATA[end]]>&#xA;<![CDATA[]]>"},
        EscapeCase{"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
        EscapeCase{"]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
        EscapeCase{"<![CDATA[]]>", "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>"},
        // A section opener in the text itself is text: a line feed after it
        // must not make it look like an empty section of ours.
        EscapeCase{"<![CDATA[\n", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
        EscapeCase{"x<![CDATA[\ny", "<![CDATA[x<![CDATA[]]>&#xA;<![CDATA[y]]>"},
        EscapeCase{"&<>\"'", "<![CDATA[&<>\"']]>"},
        EscapeCase{"\x1b[1mbold\x1b[0m", "<![CDATA[\\u001b[1mbold\\u001b[0m]]>"},
        EscapeCase{"cr\r\ttab", "<![CDATA[cr\r\ttab]]>"},
        EscapeCase{"\xc3", "<![CDATA[\xef\xbf\xbd]]>"}));

TEST(XmlSafeText, KeepsEveryCharacterXmlAllows) {
    const std::string allowed = "\t\n\r !~\x7f\xc2\x80\xe2\x82\xac\xef\xbf\xbd\xf0\x9f\x98\x80";
    EXPECT_EQ(runner::xml_safe_text(allowed), allowed);
}

TEST(XmlSafeText, EscapesEveryForbiddenControlCharacter) {
    for (int byte = 0; byte < 0x20; ++byte) {
        if (byte == '\t' || byte == '\n' || byte == '\r') continue;
        char expected[8];
        std::snprintf(expected, sizeof expected, "\\u%04x", byte);
        EXPECT_EQ(runner::xml_safe_text(std::string(1, static_cast<char>(byte))), expected) << "byte " << byte;
    }
}

}  // namespace
}  // namespace nv::runner::selftest
