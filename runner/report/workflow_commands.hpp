// Under GitHub Actions, each failed test of a pretty or terse report also
// becomes one `::error` workflow command, which Actions reads from the
// step's output and shows on the failing line of the pull request's diff.
// The commands follow the report on standard output, once the run is over,
// so every line of the report stays as it is and each command starts a line
// of its own (the terse report's result characters share lines).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/environment.hpp"
#include "runner/options.hpp"
#include "runner/output/output.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

// What one failed test's command says.
struct FailureAnnotation {
    std::string file;  // as the failure notice names it: relative to our project, or absolute
    unsigned line = 0;
    unsigned column = 0;
    std::string title;    // the test's name
    std::string message;  // may span lines
};

// The failure notice in a failed test's captured output (the first, should
// there be more): "thread 'NAME' (ID) panicked at FILE:LINE:COL:" and the
// message under it, up to the backtrace note or the backtrace, or the end of
// the output. Nothing when the output holds no notice (--no-capture).
std::optional<FailureAnnotation> read_failure_notice(std::string_view output);

// What the command says about a failed test: its notice's place and message,
// or, for a test that failed without one (an expected failure that did not
// come, the time limit, an output not captured), the test's own line.
FailureAnnotation annotation_for(const CompletedTest& test);

// The workflow-command rules: in the message % CR LF become %25 %0D %0A; in
// a property ':' and ',' become %3A and %2C as well.
std::string escape_workflow_data(std::string_view text);
std::string escape_workflow_property(std::string_view text);

// The file as Actions resolves it: a relative name is one of our project's
// (below `project_root`); the result is relative to `workspace` when it lies
// inside it, else absolute.
std::string annotation_path(std::string_view file, std::string_view project_root,
                            const std::optional<std::string>& workspace);

// "::error file=F,line=L,col=C,title=T::MESSAGE\n", every part escaped.
std::string workflow_error_command(const FailureAnnotation& annotation, std::string_view project_root,
                                   const std::optional<std::string>& workspace);

// Whether this run writes them: GITHUB_ACTIONS is "true" (as Actions sets it)
// and the report is pretty or terse; never json or junit, which tools read
// whole, and never for a listing.
bool wants_workflow_commands(const RunnerOptions& options, const EnvLookup& env);

class WorkflowCommandWriter final : public ReportWriter {
public:
    // `workspace`: GITHUB_WORKSPACE, when set.
    WorkflowCommandWriter(std::unique_ptr<Output> output, std::string project_root,
                          std::optional<std::string> workspace);

    // Keeps the annotation of a failed test.
    void test_result(const CompletedTest& test) override;
    // Writes them all, in the order the tests ended. Throws std::system_error.
    bool run_finish(const RunState& state) override;

private:
    std::unique_ptr<Output> output_;
    std::string project_root_;
    std::optional<std::string> workspace_;
    std::vector<FailureAnnotation> failures_;
};

}  // namespace nv::runner
