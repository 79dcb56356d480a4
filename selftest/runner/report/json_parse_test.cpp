// Every json report line read back by a real JSON parser (python3's json
// module, strict mode: raw control characters in strings are refused), and
// the decoded texts compared with what went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/utf8.hpp"
#include "oracle_tools.hpp"
#include "runner/report/make_report_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using namespace std::string_literals;
using runner::CompletedTest;
using runner::ResultKind;

// Prints each object's members in order, one per line: the key, "s" and the
// UTF-8 of a string value in hex, or "v" and any other value re-encoded;
// "." ends an object.
constexpr const char* decode_script = R"(
import json, sys
data = sys.stdin.buffer.read()
lines = data.split(b'\n')
if lines[-1] != b'':
    sys.exit('the last line does not end with a line feed')
for raw in lines[:-1]:
    pairs = json.loads(raw.decode('utf-8'), object_pairs_hook=lambda p: p)
    if not isinstance(pairs, list):
        sys.exit('line is not a json object: %r' % raw)
    for key, value in pairs:
        if isinstance(value, str):
            print(key, 's', value.encode('utf-8').hex())
        else:
            print(key, 'v', json.dumps(value))
    print('.')
)";

struct Member {
    std::string key;
    bool is_text = false;
    std::string value;  // decoded text, or the re-encoded value
};
using Object = std::vector<Member>;

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Parses `report` with python3; fails the test when python rejects it.
std::vector<Object> decode(const std::string& report) {
    const auto python = python3_path();
    const auto outcome = run_tool(*python, {"-c", decode_script}, report);
    EXPECT_EQ(outcome.exit_code(), 0) << "python3 rejected the report:\n" << outcome.stderr_bytes << "\n" << report;
    std::vector<Object> objects(1);
    std::istringstream lines(outcome.stdout_bytes.str());
    std::string line;
    while (std::getline(lines, line)) {
        if (line == ".") {
            objects.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        Member member;
        std::string kind;
        fields >> member.key >> kind;
        std::getline(fields >> std::ws, member.value);
        member.is_text = kind == "s";
        if (member.is_text) member.value = from_hex(member.value);
        objects.back().push_back(member);
    }
    objects.pop_back();
    return objects;
}

const Member* find(const Object& object, std::string_view key) {
    for (const auto& member : object)
        if (member.key == key) return &member;
    return nullptr;
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::string json_run(const SampleRun& run, bool show_output, bool timed) {
    std::string text;
    auto writer = runner::make_report_writer(options_for(runner::OutputFormat::json, show_output, timed), true, false,
                                             [](std::string_view) { return std::optional<std::string>(); },
                                             std::make_unique<runner::StringOutput>(text));
    drive_run(*writer, run);
    return text;
}

class JsonParses : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(JsonParses, SampleRunLinesAreObjects) {
    NV_REQUIRE_TOOL(python3_path(), "python3");
    const auto [show_output, timed] = GetParam();
    SampleRun run = sample_run(timed);
    run.shuffle_seed = 18446744073709551615ULL;
    const std::string text = json_run(run, show_output, timed);
    const auto objects = decode(text);
    ASSERT_EQ(objects.size(), line_count(text));
    // run start, then a start and a result per test, then run finish
    ASSERT_EQ(objects.size(), 2 + 2 * run.results.size());
    EXPECT_EQ(find(objects.front(), "shuffle_seed")->value, "18446744073709551615");
    EXPECT_EQ(find(objects.back(), "event")->value, "failed");
    for (const auto& object : objects) {
        ASSERT_FALSE(object.empty());
        EXPECT_EQ(object.front().key, "type");
        if (const auto* time = find(object, "exec_time")) {
            EXPECT_FALSE(time->is_text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, JsonParses, testing::Combine(testing::Bool(), testing::Bool()));

TEST(JsonRoundTrip, HostileTextsComeBackAsTheyWent) {
    NV_REQUIRE_TOOL(python3_path(), "python3");
    const std::string name = "q\"uote\\back\tslash\x01\x7f caf\xc3\xa9";
    const std::string output = "line1\r\nnul\x00 esc\x1b[31m bad\xff\xfe end\x0b\x0c\b"s;
    const std::string message = "note \"this\"\n\\ now\x1f";
    const std::string reason = "ignore\tme\x02";
    runner::TestEntry failing = make_entry(name, 3);
    failing.source_file = "odd \"path\"\\file.cpp";
    const runner::TestEntry ignored = make_entry("plain", 1, reason);

    SampleRun run;
    CompletedTest failed;
    failed.entry = &failing;
    failed.result = {ResultKind::failed_with_message, message};
    failed.output = output;
    CompletedTest skipped;
    skipped.entry = &ignored;
    skipped.result.kind = ResultKind::ignored;
    run.results = {failed, skipped};

    const auto objects = decode(json_run(run, false, false));
    ASSERT_EQ(objects.size(), 6u);
    const Object& result = objects[2];
    EXPECT_EQ(find(result, "name")->value, name);
    EXPECT_EQ(find(result, "stdout")->value, common::utf8_lossy(output));
    EXPECT_EQ(find(result, "message")->value, message);
    EXPECT_EQ(find(objects[4], "message")->value, reason);

    std::string listing;
    auto writer = runner::make_report_writer(options_for(runner::OutputFormat::json, false, false), false, true,
                                             [](std::string_view) { return std::optional<std::string>(); },
                                             std::make_unique<runner::StringOutput>(listing));
    drive_listing(*writer, std::vector<runner::TestEntry>{failing, ignored});
    const auto listed = decode(listing);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(find(listed[1], "name")->value, name);
    EXPECT_EQ(find(listed[1], "source_path")->value, failing.source_file);
    EXPECT_EQ(find(listed[1], "ignore")->value, "false");
    EXPECT_EQ(find(listed[2], "ignore")->value, "true");
    EXPECT_EQ(find(listed[2], "ignore_message")->value, reason);
    EXPECT_EQ(find(listed[3], "ignored")->value, "1");
}

TEST(JsonParsesListing, TwentyTwoEntries) {
    NV_REQUIRE_TOOL(python3_path(), "python3");
    std::string listing;
    auto writer = runner::make_report_writer(options_for(runner::OutputFormat::json, false, false), false, true,
                                             [](std::string_view) { return std::optional<std::string>(); },
                                             std::make_unique<runner::StringOutput>(listing));
    drive_listing(*writer, twenty_two_entries());
    const auto objects = decode(listing);
    ASSERT_EQ(objects.size(), 24u);
    EXPECT_EQ(find(objects.back(), "total")->value, "22");
}

}  // namespace
}  // namespace nv::runner::selftest
