// The flat JSON reader and writer behind every record vesk keeps.
#include "vesk/flat_json.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(FlatJsonWriter, WritesCompactlyInInsertionOrder) {
    FlatObject object;
    object.add("zeta", std::string("last written first"));
    object.add("count", -42LL);
    object.add("flag", true);
    object.add("off", false);
    EXPECT_EQ(write_flat_json(object), R"({"zeta":"last written first","count":-42,"flag":true,"off":false})");
}

TEST(FlatJsonWriter, EscapesQuotesBackslashesAndControlCharacters) {
    FlatObject object;
    object.add("text", std::string("say \"hi\"\\\n\t\r\x01\x7f"));
    EXPECT_EQ(write_flat_json(object), R"({"text":"say \"hi\"\\\n\t\r\u0001\u007f"})");
}

TEST(FlatJsonWriter, KeepsBytesAboveAsciiAsTheyAre) {
    FlatObject object;
    const std::string text = "gr\xc3\xbc\xc3\x9f \xff";  // UTF-8 and one stray byte
    object.add("t", text);
    EXPECT_EQ(write_flat_json(object), "{\"t\":\"" + text + "\"}");
    EXPECT_EQ(std::get<std::string>(*read_flat_json(write_flat_json(object)).find("t")), text);
}

TEST(FlatJsonReader, RoundTripsEveryValueType) {
    FlatObject object;
    object.add("s", std::string("a \"quoted\" line\nand \\ more"));
    object.add("n", 9223372036854775807LL);
    object.add("m", -9223372036854775807LL - 1);
    object.add("b", true);
    const FlatObject back = read_flat_json(write_flat_json(object));
    ASSERT_EQ(back.fields().size(), 4u);
    EXPECT_EQ(back.fields()[0].key, "s");
    EXPECT_EQ(std::get<std::string>(back.fields()[0].value), "a \"quoted\" line\nand \\ more");
    EXPECT_EQ(std::get<long long>(back.fields()[1].value), 9223372036854775807LL);
    EXPECT_EQ(std::get<long long>(back.fields()[2].value), -9223372036854775807LL - 1);
    EXPECT_EQ(std::get<bool>(back.fields()[3].value), true);
}

TEST(FlatJsonReader, AcceptsBlanksBetweenTokensAndTheEmptyObject) {
    const FlatObject spaced = read_flat_json(" {\n  \"a\" : 1 ,\r\n\t\"b\":\"x\"\n}\n");
    EXPECT_EQ(std::get<long long>(*spaced.find("a")), 1);
    EXPECT_EQ(std::get<std::string>(*spaced.find("b")), "x");
    EXPECT_TRUE(read_flat_json("{}").fields().empty());
}

struct EscapeCase {
    const char* json;
    std::string expected;
};

TEST(FlatJsonReader, DecodesEveryEscape) {
    const EscapeCase cases[] = {
        {R"({"k":"\" \\ \/"})", "\" \\ /"},
        {R"({"k":"\b\f\n\r\t"})", "\b\f\n\r\t"},
        {R"({"k":"\u0041\u00e9"})", "A\xc3\xa9"},
        {R"({"k":"\u20AC"})", "\xe2\x82\xac"},
        {R"({"k":"\ud83d\ude00"})", "\xf0\x9f\x98\x80"},
        {R"({"k":"nul\u0000byte"})", std::string("nul\0byte", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::get<std::string>(*read_flat_json(c.json).find("k")), c.expected) << c.json;
    }
}

struct BadCase {
    const char* json;
    const char* complaint;  // a part of the error message
};

TEST(FlatJsonReader, RejectsAnythingButOneFlatObject) {
    const BadCase cases[] = {
        {"", "expected '{'"},
        {"[]", "expected '{'"},
        {R"({"a":1)", "text ended"},
        {R"({"a":1,})", "expected '\"'"},
        {R"({"a" 1})", "expected ':'"},
        {R"({a:1})", "expected '\"'"},
        {R"({"a":{"b":1}})", "nested"},
        {R"({"a":[1]})", "nested"},
        {R"({"a":null})", "null"},
        {R"({"a":1.5})", "whole numbers"},
        {R"({"a":1e3})", "whole numbers"},
        {R"({"a":01})", "leading zeros"},
        {R"({"a":-})", "expected a digit"},
        {R"({"a":99999999999999999999})", "out of range"},
        {R"({"a":tru})", "expected a string"},
        {R"({"a":1,"a":2})", "duplicate key"},
        {R"({"a":1} x)", "after the object"},
        {R"({"a":1}{})", "after the object"},
        {"{\"a\":\"line\nbreak\"}", "control character"},
        {R"({"a":"unterminated})", "unterminated string"},
        {R"({"a":"\q"})", "unknown escape"},
        {R"({"a":"\u12"})", "bad hex digit"},
        {R"({"a":"\u12G4"})", "bad hex digit"},
        {R"({"a":"\ud83d"})", "high surrogate"},
        {R"({"a":"\ud83d\u0041"})", "high surrogate"},
        {R"({"a":"\ude00"})", "lone low surrogate"},
    };
    for (const auto& c : cases) {
        try {
            read_flat_json(c.json);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const JsonError& error) {
            EXPECT_NE(std::string(error.what()).find(c.complaint), std::string::npos)
                << c.json << " gave: " << error.what();
        }
    }
}

TEST(FlatJsonReader, NamesTheByteWhereItStopped) {
    try {
        read_flat_json(R"({"a":1,"b":x})");
        FAIL() << "accepted a bare word";
    } catch (const JsonError& error) {
        EXPECT_NE(std::string(error.what()).find("at byte 11"), std::string::npos) << error.what();
    }
}

TEST(FlatJsonFields, TypedAccessNamesTheKeyThatIsWrong) {
    const FlatObject object = read_flat_json(R"({"s":"x","n":3,"b":false})");
    EXPECT_EQ(string_field(object, "s"), "x");
    EXPECT_EQ(integer_field(object, "n"), 3);
    EXPECT_EQ(optional_bool_field(object, "b"), false);
    EXPECT_EQ(optional_bool_field(object, "absent"), std::nullopt);
    EXPECT_THROW(string_field(object, "n"), JsonError);
    EXPECT_THROW(integer_field(object, "s"), JsonError);
    EXPECT_THROW(optional_bool_field(object, "s"), JsonError);
    try {
        string_field(object, "missing");
        FAIL() << "found a missing key";
    } catch (const JsonError& error) {
        EXPECT_STREQ(error.what(), "missing key \"missing\"");
    }
}

}  // namespace
}  // namespace vesk
