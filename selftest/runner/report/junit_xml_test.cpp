// The junit document checked by real XML tools: xmllint for well-formedness
// and for our JUnit schema, python3's parser for what the text decodes to.
#include <gtest/gtest.h>

#include <sstream>

#include "oracle_tools.hpp"
#include "report_test_paths.hpp"
#include "runner/report/escape.hpp"
#include "runner/report/make_report_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using namespace std::string_literals;
using runner::CompletedTest;
using runner::ResultKind;

// The environment lookup finds nothing for any name, so the machine's variables cannot change the
// document. `text` is declared before the writer, so the string being filled outlives the writer
// that fills it through StringOutput.
std::string junit_run(const SampleRun& run, bool show_output, bool timed) {
    std::string text;
    auto writer = runner::make_report_writer(options_for(runner::OutputFormat::junit, show_output, timed), true, false,
                                             [](std::string_view) { return std::optional<std::string>(); },
                                             std::make_unique<runner::StringOutput>(text));
    drive_run(*writer, run);
    return text;
}

// Dereferences the xmllint path without a check, so every caller must have passed NV_REQUIRE_TOOL
// first. That macro cannot move in here, because GTEST_SKIP returns only from the function it
// stands in and the test would carry on. Well-formedness gets a run of its own so that a syntax
// error is told apart from a breach of the schema.
void expect_schema_valid(const std::string& document) {
    const auto xmllint = xmllint_path();
    const auto wellformed = run_tool(*xmllint, {"--noout", "-"}, document);
    EXPECT_EQ(wellformed.exit_code(), 0) << wellformed.stderr_bytes << "\n" << document;
    const auto valid = run_tool(*xmllint, {"--noout", "--schema", NV_JUNIT_XSD, "-"}, document);
    EXPECT_EQ(valid.exit_code(), 0) << valid.stderr_bytes << "\n" << document;
    // xmllint names its input "-" when it reads standard input, so its verdict begins with that.
    // Finding the verdict shows that the schema was really applied and not merely that the program
    // ended well.
    EXPECT_NE(valid.stderr_bytes.find("- validates"), std::string::npos) << valid.stderr_bytes;
}

// The tuple holds show_output first and timed second, the order in which the test unpacks it.
class JunitValidates : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(JunitValidates, SampleRunAgainstTheSchema) {
    NV_REQUIRE_TOOL(xmllint_path(), "xmllint");
    const auto [show_output, timed] = GetParam();
    const std::string document = junit_run(sample_run(timed), show_output, timed);
    // Together with the count below, this proves that the only line feed is the very last byte, so
    // line feeds inside messages and output must have been written as references.
    EXPECT_TRUE(document.ends_with("</testsuites>\n"));
    EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 1) << "the document is one line";
    expect_schema_valid(document);
}

// Two booleans combined give four documents: output shown or not, each with and without times.
INSTANTIATE_TEST_SUITE_P(Variants, JunitValidates, testing::Combine(testing::Bool(), testing::Bool()));

// For each test case: name, time, failure type, failure message and
// system-out text, texts as "x" and their UTF-8 in hex, absent parts as "-".
constexpr const char* decode_script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
def text(value):
    return '-' if value is None else 'x' + value.encode('utf-8').hex()
for case in root.iter('testcase'):
    failure = case.find('failure')
    out = case.find('system-out')
    print(text(case.get('name')), case.get('time'),
          '-' if failure is None else failure.get('type'),
          '-' if failure is None else text(failure.get('message')),
          '-' if out is None else text(out.text or ''))
)";

// The optional fields tell an absent part from an empty one. The other two keep the script's raw
// field, so a test without a failure has the failure type "-".
struct DecodedCase {
    std::optional<std::string> name, failure_message, system_out;
    std::string time, failure_type;
};

// Turns one field of the script's output back into bytes. The leading "x" keeps an empty text
// apart from an absent one: "-" gives nullopt, "x" gives an empty string and "x6162" gives "ab".
// The loop starts at 1 to step over the "x" and takes two hex digits at a time.
std::optional<std::string> from_field(const std::string& field) {
    if (field == "-") return std::nullopt;
    std::string bytes;
    for (std::size_t i = 1; i + 1 < field.size(); i += 2) bytes += static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16));
    return bytes;
}

// Needs python3 to be present, as the path is dereferenced unchecked. If the script fails, the
// result is short or empty, so callers assert the size before they index.
std::vector<DecodedCase> decode(const std::string& document) {
    const auto outcome = run_tool(*python3_path(), {"-c", decode_script}, document);
    EXPECT_EQ(outcome.exit_code(), 0) << outcome.stderr_bytes;
    std::vector<DecodedCase> cases;
    std::istringstream lines(outcome.stdout_bytes.str());
    std::string name, time, type, message, out;
    // Splitting on blanks works because texts arrive as hex behind an "x" and absent parts as "-",
    // so no field is empty or holds a blank. A line with fewer than five fields at the end adds no
    // case.
    while (lines >> name >> time >> type >> message >> out)
        cases.push_back({from_field(name), from_field(message), from_field(out), time, type});
    return cases;
}

// What an XML reader gives back for text we wrote. Every line feed was
// written as the reference "&#xA;", so each carriage return stands alone in
// the document and reads as a line feed; in attributes a literal tab or
// carriage return reads as a blank.
std::string read_back_as_content(std::string text) {
    // The pair "\r\n" becomes two line feeds here, not one: the document holds a carriage return
    // and then a reference, so the parser does not see them as one line ending.
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

std::string read_back_as_attribute(std::string text) {
    // Line feeds are left alone, since a character written as a reference is not turned into a
    // blank in an attribute.
    for (char& c : text)
        if (c == '\t' || c == '\r') c = ' ';
    return text;
}

TEST(JunitRoundTrip, HostileOutputStaysWellFormedAndReadsBack) {
    NV_REQUIRE_TOOL(xmllint_path(), "xmllint");
    NV_REQUIRE_TOOL(python3_path(), "python3");
    // Each text aims at something XML treats specially: the end of a CDATA section, control
    // characters, line endings, invalid UTF-8, non-characters and nested markup. The one with a
    // nul byte needs the s suffix, because a std::string made from a plain literal would stop at
    // the nul.
    const std::vector<std::string> outputs = {
        "plain\n",
        "]]>",
        "a]]>b]]]>>c<?xml version=\"1.0\"?>",
        "\n\nleading and trailing\n\n",
        "\x1b[31mred\x1b[0m and bell\x07 nul\x00 vt\x0b ff\x0c"s,
        "tab\tcr\r\ncrlf\rlone",
        "bad utf-8 \xff\xc0\xaf and \xef\xbf\xbe\xef\xbf\xbf non-characters",
        "<![CDATA[nested]]> & <tag attr=\"v\">",
        "\xf0\x9f\x98\x80 emoji and caf\xc3\xa9",
    };
    const std::string message = "msg & <b> \"q\" it's\nline two\t\x1b[1m\r";
    std::vector<runner::TestEntry> entries;
    // Each result keeps a pointer to an element of this vector, so the vector must not reallocate
    // while it grows.
    entries.reserve(outputs.size() + 1);
    SampleRun run;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        entries.push_back(make_entry(i == 0 ? "a&b<c\"d" : "case"));
        CompletedTest test;
        test.entry = &entries.back();
        // Both kinds are given the message, but only odd indexes have the kind that reports it.
        // Even ones must come back without a message attribute.
        test.result = {i % 2 ? ResultKind::failed_with_message : ResultKind::failed, message};
        test.output = outputs[i];
        // The first time is a single nanosecond, a value that shortest-form printing would write
        // with an exponent. The later ones need all nine decimals.
        test.exec_time = std::chrono::nanoseconds(1 + 123456789LL * static_cast<long long>(i));
        run.results.push_back(test);
    }
    const std::string document = junit_run(run, true, true);
    expect_schema_valid(document);

    const auto cases = decode(document);
    ASSERT_EQ(cases.size(), outputs.size());
    EXPECT_EQ(cases[0].name, "a&b<c\"d");
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        // The expected text goes through two steps: xml_safe_text gives the text as it can stand
        // in XML, then the helper applies what the parser changes on reading.
        EXPECT_EQ(cases[i].system_out, read_back_as_content(runner::xml_safe_text(outputs[i])));
        EXPECT_EQ(cases[i].failure_type, "assert");
        if (i % 2)
            EXPECT_EQ(cases[i].failure_message, read_back_as_attribute(runner::xml_safe_text(message)));
        else
            EXPECT_EQ(cases[i].failure_message, std::nullopt);
        EXPECT_EQ(cases[i].time.find_first_of("eE"), std::string::npos) << cases[i].time;
    }
}

TEST(JunitRoundTrip, EmptyOutputHasNoSystemOut) {
    NV_REQUIRE_TOOL(python3_path(), "python3");
    SampleRun run = sample_run(false);
    const auto cases = decode(junit_run(run, true, false));
    // quiet ok, failed, ok with output, message, time limit (the ignored test is left out)
    ASSERT_EQ(cases.size(), 5u);
    // The ignored test is the fourth result and has no case, so indexes 0 to 2 match the sample
    // run and index 4 is its sixth result.
    EXPECT_EQ(cases[0].system_out, std::nullopt);
    EXPECT_EQ(cases[0].failure_type, "-");
    // The tab survives because this is element content. In an attribute it would read as a blank.
    EXPECT_EQ(cases[2].system_out, "setting up \"home\"\n\tdone\n");
    EXPECT_EQ(cases[4].failure_type, "timeout");
    // The sample gives this test the output "slow start", so the absence comes from the writer and
    // not from empty input.
    EXPECT_EQ(cases[4].system_out, std::nullopt) << "time-limit failures carry no output";
    for (const auto& c : cases) EXPECT_EQ(c.time, "0") << "no execution times: every time is 0";
}

}  // namespace
}  // namespace nv::runner::selftest
