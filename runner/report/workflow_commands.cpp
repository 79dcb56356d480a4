#include "runner/report/workflow_commands.hpp"

#include "context/source_path.hpp"

#include <charconv>

namespace nv::runner {

namespace {

constexpr std::string_view notice_start = "thread '";
constexpr std::string_view notice_place = ") panicked at ";
// What context/failure.cpp writes after a notice's message.
constexpr std::string_view backtrace_note =
    "note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
constexpr std::string_view backtrace_start = "stack backtrace:\n";

std::optional<unsigned> read_number(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "NAME' (ID) panicked at FILE:LINE:COL:" with "thread '" taken off, as an
// annotation without its message.
std::optional<FailureAnnotation> read_notice_line(std::string_view line) {
    const std::size_t place = line.find(notice_place);
    const std::size_t id = line.rfind("' (", place);
    if (place == std::string_view::npos || id == std::string_view::npos || !line.ends_with(':')) return std::nullopt;
    std::string_view location = line.substr(place + notice_place.size());
    location.remove_suffix(1);
    const std::size_t column_at = location.rfind(':');
    if (column_at == std::string_view::npos) return std::nullopt;
    const std::size_t line_at = location.rfind(':', column_at - 1);
    if (line_at == std::string_view::npos || line_at == 0) return std::nullopt;
    const auto line_number = read_number(location.substr(line_at + 1, column_at - line_at - 1));
    const auto column = read_number(location.substr(column_at + 1));
    if (!line_number || !column) return std::nullopt;
    return FailureAnnotation{.file = std::string(location.substr(0, line_at)),
                             .line = *line_number,
                             .column = *column,
                             .title = std::string(line.substr(0, id)),
                             .message = {}};
}

std::string escape(std::string_view text, bool property) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '%': escaped += "%25"; break;
        case '\r': escaped += "%0D"; break;
        case '\n': escaped += "%0A"; break;
        case ':': escaped += property ? "%3A" : ":"; break;
        case ',': escaped += property ? "%2C" : ","; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && (path.ends_with('/') || path.ends_with('\\'))) path.remove_suffix(1);
    return std::string(path);
}

bool is_absolute(std::string_view path) {
    return path.starts_with('/') || path.starts_with('\\') ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '/' || path[2] == '\\'));
}

}  // namespace

std::optional<FailureAnnotation> read_failure_notice(std::string_view output) {
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = output.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(notice_start)) continue;
        auto annotation = read_notice_line(line.substr(notice_start.size()));
        if (!annotation) continue;
        std::string_view message = at < output.size() ? output.substr(at) : std::string_view{};
        for (const std::string_view ending : {backtrace_note, backtrace_start}) {
            const std::size_t found = message.starts_with(ending) ? 0 : message.find("\n" + std::string(ending));
            if (found != std::string_view::npos) message = message.substr(0, found == 0 ? 0 : found + 1);
        }
        while (message.ends_with('\n')) message.remove_suffix(1);
        annotation->message = std::string(message);
        return annotation;
    }
    return std::nullopt;
}

FailureAnnotation annotation_for(const CompletedTest& test) {
    const TestEntry& entry = *test.entry;
    FailureAnnotation own{.file = context::project_relative(entry.source_file),
                          .line = entry.start_line,
                          .column = entry.start_col,
                          .title = std::string(entry.name),
                          .message = {}};
    switch (test.result.kind) {
    case ResultKind::failed_with_message: own.message = test.result.message; return own;
    case ResultKind::time_failed: own.message = "time limit exceeded"; return own;
    case ResultKind::ok:
    case ResultKind::ignored:
    case ResultKind::failed: break;
    }
    if (auto notice = read_failure_notice(test.output)) {
        notice->title = own.title;
        return *notice;
    }
    own.message = "test failed (its output was not captured)";
    return own;
}

std::string escape_workflow_data(std::string_view text) { return escape(text, false); }

std::string escape_workflow_property(std::string_view text) { return escape(text, true); }

std::string annotation_path(std::string_view file, std::string_view project_root,
                            const std::optional<std::string>& workspace) {
    std::string absolute = is_absolute(file) ? std::string(file) : std::string(project_root) + "/" + std::string(file);
    if (!workspace || !is_absolute(*workspace)) return absolute;
    return context::project_relative(absolute, without_trailing_separators(*workspace));
}

std::string workflow_error_command(const FailureAnnotation& annotation, std::string_view project_root,
                                   const std::optional<std::string>& workspace) {
    return "::error file=" + escape_workflow_property(annotation_path(annotation.file, project_root, workspace)) +
           ",line=" + std::to_string(annotation.line) + ",col=" + std::to_string(annotation.column) +
           ",title=" + escape_workflow_property(annotation.title) +
           "::" + escape_workflow_data(annotation.message) + "\n";
}

bool wants_workflow_commands(const RunnerOptions& options, const EnvLookup& env) {
    if (options.format != OutputFormat::pretty && options.format != OutputFormat::terse) return false;
    return env(common::env_github_actions) == std::optional<std::string>("true");
}

WorkflowCommandWriter::WorkflowCommandWriter(std::unique_ptr<Output> output, std::string project_root,
                                             std::optional<std::string> workspace)
    : output_(std::move(output)), project_root_(std::move(project_root)), workspace_(std::move(workspace)) {}

void WorkflowCommandWriter::test_result(const CompletedTest& test) {
    switch (test.result.kind) {
    case ResultKind::failed:
    case ResultKind::failed_with_message:
    case ResultKind::time_failed: failures_.push_back(annotation_for(test)); break;
    case ResultKind::ok:
    case ResultKind::ignored: break;
    }
}

bool WorkflowCommandWriter::run_finish(const RunState& state) {
    std::string commands;
    for (const FailureAnnotation& failure : failures_) commands += workflow_error_command(failure, project_root_, workspace_);
    if (!commands.empty()) output_->write(commands);
    return ReportWriter::run_finish(state);
}

}  // namespace nv::runner
