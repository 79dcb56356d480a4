#include "runner/entry_point.hpp"

#include "common/utf8_path.hpp"
#include "context/capture.hpp"
#include "context/failure.hpp"
#include "context/source_path.hpp"
#include "platform/error.hpp"
#include "platform/interrupt.hpp"
#include "platform/run_cleanup.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"
#include "platform/thread.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/environment.hpp"
#include "runner/execution.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/make_report_writer.hpp"
#include "runner/report/tee_writer.hpp"
#include "runner/report/workflow_commands.hpp"
#include "runner/runtime_variables.hpp"
#include "runner/selection.hpp"

#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <source_location>

namespace nv::runner {

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 101;

int report_error(std::string_view message) {
    (void)platform::write_std(platform::StdStream::err, "error: " + std::string(message) + "\n");
    return exit_failure;
}

// A run names its log file: the trouble is that file's, not the report's.
// (A listing keeps the one text for every output error.)
std::string log_file_error_text(const LogFileError& error) {
    const char* step = error.step() == LogFileError::Step::creating ? "creating" : "writing";
    return std::string("io error when ") + step + " the log file `" + error.path() +
           "` of the test run: " + platform::describe(error.code());
}

// Stops the runner the way a failing check stops a test: a failure notice
// for the main thread on standard error.
int abort_run(std::string_view message, const std::source_location& location = std::source_location::current()) {
    context::write_failure_notice(message, context::CheckLocation::from(location));
    return exit_failure;
}

std::size_t thread_count_for(const RunnerOptions& options, const EnvLookup& env) {
    if (options.test_threads) return *options.test_threads;
    std::string error;
    if (auto from_env = read_thread_count_variable(env, error)) return *from_env;
    if (!error.empty()) throw RunnerAbort(error);
    return platform::available_parallelism();
}

std::uint64_t clock_seed() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        throw RunnerAbort("Failed to get system time: the system clock reads a time before 1970-01-01");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Which tests a run takes and in which order: selection, then the seed (the
// option's, or the clock's when shuffling without one) and the shuffle. The
// suite clock starts just before selection.
RunPlan plan_run(const RunnerOptions& options, Registry registry) {
    RunPlan plan;
    plan.suite_start = std::chrono::steady_clock::now();
    plan.tests = select_tests(options, registry);
    plan.filtered_out = registry.size() - plan.tests.size();
    plan.shuffle_seed = options.shuffle_seed;
    if (!plan.shuffle_seed && options.shuffle) plan.shuffle_seed = clock_seed();
    if (plan.shuffle_seed) shuffle_tests(plan.tests, *plan.shuffle_seed);
    return plan;
}

// The report on standard output and, when --logfile asks for it, the log
// file, behind one tee. Which of the two hears an event first is fixed: a
// listed test's line reaches standard output before the log file, and a
// result's log line is written before the report's text for it.
class ReportAndLog {
public:
    static ReportAndLog for_listing(const RunnerOptions& options, const EnvLookup& env) {
        return ReportAndLog(options, true, false, env);
    }
    static ReportAndLog for_run(const RunnerOptions& options, bool multi_threaded, const EnvLookup& env) {
        return ReportAndLog(options, false, multi_threaded, env);
    }
    ReportAndLog(const ReportAndLog&) = delete;
    ReportAndLog& operator=(const ReportAndLog&) = delete;

    ReportWriter& writer() { return tee_; }

private:
    ReportAndLog(const RunnerOptions& options, bool listing, bool multi_threaded, const EnvLookup& env)
        : report_(make_report_writer(options, multi_threaded, listing, env, make_stdout_output())),
          log_(options.logfile ? std::optional<LogFile>(LogFile::create(*options.logfile)) : std::nullopt),
          // After the report, so that its commands follow the report's last line.
          workflow_(!listing && wants_workflow_commands(options, env)
                        ? std::make_unique<WorkflowCommandWriter>(make_stdout_output(),
                                                                  std::string(context::project_root()),
                                                                  get_unicode(env, common::env_github_workspace))
                        : nullptr),
          tee_(listing ? std::vector<ReportWriter*>{report_.get(), log_pointer()}
                       : std::vector<ReportWriter*>{log_pointer(), report_.get(), workflow_.get()}) {}

    ReportWriter* log_pointer() { return log_ ? &*log_ : nullptr; }

    std::unique_ptr<ReportWriter> report_;
    std::optional<LogFile> log_;
    std::unique_ptr<WorkflowCommandWriter> workflow_;
    TeeWriter tee_;
};

int print_listing(const RunnerOptions& options, Registry registry, const EnvLookup& env) {
    ReportAndLog writers = ReportAndLog::for_listing(options, env);
    list_tests(select_tests(options, registry), writers.writer());
    return exit_success;
}

int run_selected(const RunnerOptions& options, Registry registry, const EnvLookup& env, ExecutionSettings settings) {
    const std::size_t threads = thread_count_for(options, env);
    std::string stack_error;
    settings.stack_size = read_min_stack_variable(env, stack_error);
    if (!stack_error.empty()) throw RunnerAbort(stack_error);
    ReportAndLog writers = ReportAndLog::for_run(options, threads > 1, env);
    // What runs killed before their clean-up left in our temp folder; their
    // children died with them (process.hpp).
    platform::remove_stale_temp_dirs(platform::system_temp_directory());
    const RunPlan plan = plan_run(options, registry);
    const bool passed = run_tests(options, plan, threads, writers.writer(), settings);
    return passed ? exit_success : exit_failure;
}

// Whichever way the runner ends, the children its tests started (those a
// failing test let go, those of tests still running after an output error or
// fail fast) are stopped and the isolated homes that still exist removed. A
// home that still stays is named once, after the report, with the reason:
// nothing is left behind unsaid.
struct CleanUpAtEnd {
    CleanUpAtEnd() = default;
    CleanUpAtEnd(const CleanUpAtEnd&) = delete;
    CleanUpAtEnd& operator=(const CleanUpAtEnd&) = delete;
    ~CleanUpAtEnd() {
        for (const platform::LeftBehind& left : platform::clean_up_run()) {
            try {
                const std::string reason = left.error == std::errc::timed_out ? "the clean-up ran out of time"
                                                                              : platform::describe(left.error);
                (void)platform::write_std(platform::StdStream::err, "warning: could not remove isolated home " +
                                                                        common::utf8_of(left.directory) + ": " +
                                                                        reason + "\n");
            } catch (const std::bad_alloc&) {
            }
        }
    }
};

// The command line read and done: help, a listing or a run.
int follow_command_line(Registry registry, TestDeclaration declaration, int argc, char** argv,
                        const ExecutionSettings& settings) {
    const EnvLookup env = process_environment();
    const ParsedCommandLine parsed =
        read_command_line(platform::program_arguments(argc, argv), env, cli::outline_of(registry, declaration));

    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::help:
        if (auto error = platform::write_std(platform::StdStream::out, parsed.text))
            return report_error("io error when listing tests: " + platform::describe(error));
        return exit_success;
    case ParsedCommandLine::Outcome::usage_error:
        return report_error(parsed.text);
    case ParsedCommandLine::Outcome::fatal_error:
        return abort_run(parsed.text);
    case ParsedCommandLine::Outcome::run:
        break;
    }

    try {
        if (parsed.options.logfile) {
            if (auto error = platform::write_std(platform::StdStream::out, logfile_warning))
                throw std::system_error(error);
        }
        return parsed.options.list ? print_listing(parsed.options, registry, env)
                                   : run_selected(parsed.options, registry, env, settings);
    } catch (const RunnerAbort& abort) {
        return abort_run(abort.what());
    } catch (const LogFileError& error) {
        if (parsed.options.list)
            return report_error("io error when listing tests: " + platform::describe(error.code()));
        return report_error(log_file_error_text(error));
    } catch (const std::system_error& error) {
        return report_error("io error when listing tests: " + platform::describe(error.code()));
    }
}

}  // namespace

int entry_point(Registry registry, TestDeclaration declaration, int argc, char** argv,
                const ExecutionSettings& settings) {
    platform::init_process();
    context::mark_main_thread();
    // Before any other thread starts, so that every thread leaves the
    // interrupt signals to the one that takes them.
    try {
        platform::handle_interrupts();
    } catch (const std::system_error& error) {
        return abort_run("failed to start the interrupt handler: " + platform::describe(error.code()));
    }
    const CleanUpAtEnd clean_up_at_end;
    // Whatever the runner itself cannot get past still ends the run through
    // the clean-up above, with a message, never by std::terminate.
    try {
        return follow_command_line(registry, declaration, argc, argv, settings);
    } catch (const std::bad_alloc&) {
        // Said with text that needs no memory of its own.
        (void)platform::write_std(platform::StdStream::err, "error: out of memory (std::bad_alloc)\n");
        return exit_failure;
    } catch (const std::exception& error) {
        return report_error(std::string("unexpected error: ") + error.what());
    }
}

}  // namespace nv::runner
