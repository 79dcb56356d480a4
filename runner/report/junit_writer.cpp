/*
 * Builds an XML report out of results that the base class has gathered. Run start writes only the
 * XML declaration; run finish takes the totals from the run state and the test cases from
 * results(), joins them into one string and writes it once. The helpers above the methods turn one
 * result into one element, passing names and messages through xml_attribute and captured output
 * through cdata.
 */
#include "runner/report/junit_writer.hpp"

#include "runner/report/escape.hpp"
#include "runner/report/number_format.hpp"

namespace nv::runner {

namespace {

// The class name of a test case is the kind of test.
std::string_view class_name(TestKind kind) {
    switch (kind) {
    case TestKind::unit: return "unit";
    case TestKind::integration: return "integration";
    case TestKind::documentation: return "documentation";
    case TestKind::unknown: break;
    }
    return "unknown";
}

// Leaves the tag open after its attributes, so the caller must end it with ">" and a body or with
// "/>". A duration of 1500 ms gives time="1.5".
std::string testcase_open(const CollectedResult& result) {
    return "<testcase classname=\"" + xml_attribute(class_name(result.entry->kind)) + "\" name=\"" +
           xml_attribute(result.entry->name) + "\" time=\"" + seconds_number(result.duration) + "\"";
}

std::string system_out(std::string_view output) { return "<system-out>" + cdata(output) + "</system-out>"; }

std::string testcase(const CollectedResult& result, bool show_output) {
    switch (result.result.kind) {
    case ResultKind::ok:
        // A passed test gets a body only when show_output is set and it printed something; a
        // failed one keeps its output whatever the setting.
        if (show_output && !result.output.empty())
            return testcase_open(result) + ">" + system_out(result.output) + "</testcase>";
        return testcase_open(result) + "/>";
    case ResultKind::failed:
    case ResultKind::failed_with_message: {
        std::string text = testcase_open(result) + ">";
        if (result.result.kind == ResultKind::failed_with_message)
            text += "<failure message=\"" + xml_attribute(result.result.message) + "\" type=\"assert\"/>";
        else
            text += "<failure type=\"assert\"/>";
        if (!result.output.empty()) text += system_out(result.output);
        return text + "</testcase>";
    }
    case ResultKind::time_failed: return testcase_open(result) + "><failure type=\"timeout\"/></testcase>";
    // An ignored test yields an empty string, so it adds no element and shows up only in the
    // skipped total.
    case ResultKind::ignored: break;
    }
    return {};
}

}  // namespace

void JunitWriter::run_start(std::size_t, std::optional<std::uint64_t>) {
    out().write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

bool JunitWriter::run_finish(const RunState& state) {
    std::string document = "<testsuites>";
    document += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
                std::to_string(state.failed) + "\" tests=\"" + std::to_string(state.total) + "\" skipped=\"" +
                std::to_string(state.ignored) + "\" >";
    for (const auto& result : results()) document += testcase(result, show_output_);
    document += "<system-out/><system-err/></testsuite></testsuites>\n";
    out().write(document);
    return state.failed == 0;
}

}  // namespace nv::runner
