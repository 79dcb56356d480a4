/*
 * Writes every event of a listing or a run as one JSON object on its own line, at the moment the
 * event arrives. Each method fills a JsonLine, closes it with line() and passes the whole line to
 * the output in a single plain() call. The order of the chained calls is the order of the members
 * in the object. Totals are taken from the counts the caller passes in; the writer adds up no
 * results itself.
 */
#include "runner/report/json_writer.hpp"

#include "common/utf8.hpp"
#include "context/source_path.hpp"
#include "runner/report/escape.hpp"
#include "runner/report/number_format.hpp"

namespace nv::runner {

namespace {

// Builds `{ "key": value, ... }` with the members in the order added.
class JsonLine {
public:
    // Only the value is escaped. Keys go in as they are, so they must hold nothing that needs
    // escaping, as the literals used here do.
    JsonLine& text(std::string_view key, std::string_view value) {
        return bare(key, "\"" + json_escape(value) + "\"");
    }
    JsonLine& number(std::string_view key, std::size_t value) { return bare(key, std::to_string(value)); }
    JsonLine& boolean(std::string_view key, bool value) { return bare(key, value ? "true" : "false"); }
    // The value is placed unquoted, so it must already be valid JSON: a number, true or false, or
    // a string that text() has quoted. The first member also opens the object: "type" with "suite"
    // gives `{ "type": "suite"`, and the next one starts with a comma.
    JsonLine& bare(std::string_view key, std::string_view value) {
        members_ += members_.empty() ? "{ \"" : ", \"";
        members_.append(key).append("\": ").append(value);
        return *this;
    }
    // Needs at least one member, since the opening brace comes with the first one.
    std::string line() const { return members_ + " }\n"; }

private:
    std::string members_;
};

// The three failing kinds share one word; test_result tells them apart by the "message" or
// "reason" member it adds.
std::string_view event_word(ResultKind kind) {
    switch (kind) {
    case ResultKind::ok: return "ok";
    case ResultKind::ignored: return "ignored";
    case ResultKind::failed:
    case ResultKind::failed_with_message:
    case ResultKind::time_failed: break;
    }
    return "failed";
}

}  // namespace

void JsonWriter::discovery_start() { out().plain(JsonLine().text("type", "suite").text("event", "discovery").line()); }

// Every member is present for every entry: without an ignore reason, "ignore_message" is an empty
// string rather than left out.
void JsonWriter::test_discovered(const TestEntry& entry, std::string_view kind_word) {
    out().plain(JsonLine()
                    .text("type", kind_word)
                    .text("event", "discovered")
                    .text("name", entry.name)
                    .boolean("ignore", entry.ignored)
                    .text("ignore_message", entry.ignore_reason.value_or(""))
                    .text("source_path", context::project_relative(entry.source_file))
                    .number("start_line", entry.start_line)
                    .number("start_col", entry.start_col)
                    .number("end_line", entry.end_line)
                    .number("end_col", entry.end_col)
                    .line());
}

// "total" is tests plus benchmarks; the ignored count is reported beside it and not added.
void JsonWriter::discovery_finish(const DiscoveryCounts& counts) {
    out().plain(JsonLine()
                    .text("type", "suite")
                    .text("event", "completed")
                    .number("tests", counts.tests)
                    .number("benchmarks", counts.benchmarks)
                    .number("total", counts.tests + counts.benchmarks)
                    .number("ignored", counts.ignored)
                    .line());
}

void JsonWriter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    JsonLine line;
    line.text("type", "suite").text("event", "started").number("test_count", test_count);
    // Without a seed the member is left out, not written as null. The seed skips number(), whose
    // std::size_t parameter may be narrower than 64 bits on some platforms.
    if (shuffle_seed) line.bare("shuffle_seed", std::to_string(*shuffle_seed));
    out().plain(line.line());
}

void JsonWriter::test_start(const TestEntry& entry) {
    out().plain(JsonLine().text("type", "test").text("event", "started").text("name", entry.name).line());
}

// Despite the word "timeout" this is only a notice; nothing here ends the test.
void JsonWriter::long_running(const TestEntry& entry) {
    out().plain(JsonLine().text("type", "test").text("event", "timeout").text("name", entry.name).line());
}

void JsonWriter::test_result(const CompletedTest& test) {
    const TestEntry& entry = *test.entry;
    const ResultKind kind = test.result.kind;
    JsonLine line;
    line.text("type", "test").text("name", entry.name).text("event", event_word(kind));
    if (test.exec_time) line.bare("exec_time", seconds_number(*test.exec_time));
    // A passing test's output appears only when show_output_ is set, that of any other kind
    // whenever there is some. The bytes are made valid UTF-8 first because json_escape lets bytes
    // from 0x80 up through unchanged, and a stray 0xFF would spoil the line.
    if (!test.output.empty() && (show_output_ || kind != ResultKind::ok))
        line.text("stdout", common::utf8_lossy(test.output));
    // At most one of these is added. A plain failure gets none, and neither does an ignored test
    // without a reason.
    if (kind == ResultKind::failed_with_message)
        line.text("message", test.result.message);
    else if (kind == ResultKind::time_failed)
        line.text("reason", "time limit exceeded");
    else if (kind == ResultKind::ignored && entry.ignore_reason)
        line.text("message", *entry.ignore_reason);
    out().plain(line.line());
}

bool JsonWriter::run_finish(const RunState& state) {
    // The same value picks the event word and is returned, so the report and the caller's verdict
    // cannot differ.
    const bool success = state.failed == 0;
    out().plain(JsonLine()
                    .text("type", "suite")
                    .text("event", success ? "ok" : "failed")
                    .number("passed", state.passed)
                    .number("failed", state.failed)
                    .number("ignored", state.ignored)
                    .number("measured", state.measured)
                    .number("filtered_out", state.filtered_out)
                    .bare("exec_time", seconds_number(state.suite_time))
                    .line());
    return success;
}

}  // namespace nv::runner
