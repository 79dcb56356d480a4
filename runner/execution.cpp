#include "runner/execution.hpp"

#include "common/runner_variables.hpp"
#include "context/capture.hpp"
#include "context/failure.hpp"
#include "context/source_path.hpp"
#include "platform/error.hpp"
#include "platform/interrupt.hpp"
#include "platform/thread.hpp"
#include "runner/channel.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>

namespace nv::runner {

namespace {

using Clock = std::chrono::steady_clock;

// What a worker hands back through the channel: the test's index in the
// run's order and how it went. The main thread pairs it with the planned
// entry, so nothing in the channel points into the planned tests.
struct Finished {
    std::size_t index = 0;
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only with time options
    std::string output;                                 // captured bytes
    // What the worker threw when it could not run or judge the test (outside
    // the body's own try: the failure notice, judging), e.g. memory the
    // system refused. The main thread turns it into the test's failure.
    std::exception_ptr not_run;
};

Finished ignored_result(std::size_t index) {
    Finished test;
    test.index = index;
    test.result.kind = ResultKind::ignored;
    return test;
}

// Turns the body's outcome into a result: a failure where one was
// expected passes, and the time limit applies to what passed.
TestResult judge(const TestEntry& entry, const std::optional<std::string>& failure,
                 const std::optional<std::chrono::nanoseconds>& exec_time, const RunnerOptions& options) {
    switch (entry.expected_failure.kind) {
    case ExpectedFailure::Kind::none:
        if (failure) return {ResultKind::failed, {}};
        break;
    case ExpectedFailure::Kind::any:
        if (!failure) return {ResultKind::failed_with_message, "test did not fail as expected"};
        break;
    case ExpectedFailure::Kind::containing:
        if (!failure) return {ResultKind::failed_with_message, "test did not fail as expected"};
        if (failure->find(entry.expected_failure.text) == std::string::npos) {
            return {ResultKind::failed_with_message, "failure message does not contain the expected text\n"
                                                     "failure message: `" + *failure + "`,\n expected substring: `" +
                                                         std::string(entry.expected_failure.text) + "`"};
        }
        break;
    }
    if (options.time_options && options.time_options->error_on_excess && exec_time &&
        options.time_options->over_critical(entry.kind, *exec_time))
        return {ResultKind::time_failed, {}};
    return {ResultKind::ok, {}};
}

// Runs the body of `entry` on the calling thread, with capture as
// configured, into `done`. Throws only when the runner itself cannot go on
// with the test (writing the failure notice, judging).
void run_and_judge(const TestEntry& entry, const RunnerOptions& options, Finished& done) {
    context::enter_test_thread(entry.name, options.capture_off ? nullptr : &done.output, options.debug_aids);
    const auto start = Clock::now();

    std::optional<std::string> failure;
    try {
        entry.run();
    } catch (const context::TestFailure& raised) {
        failure = raised.message();
    } catch (const std::exception& error) {
        // Not a check's failure: still the test's, reported with a notice.
        failure = std::string("unexpected exception: ") + error.what();
        context::write_failure_notice(
            *failure, {context::project_relative(entry.source_file), entry.start_line, entry.start_col});
    } catch (...) {
        failure = "unexpected exception of unknown type";
        context::write_failure_notice(
            *failure, {context::project_relative(entry.source_file), entry.start_line, entry.start_col});
    }

    if (options.time_options) done.exec_time = Clock::now() - start;
    context::leave_capture();
    done.result = judge(entry, failure, done.exec_time, options);
}

// The test at `index`, run and judged: always a result to hand in, so that
// the main thread never waits for a worker that has given up. What the test
// printed before the runner failed stays in its output.
Finished run_one_test(std::size_t index, const TestEntry& entry, const RunnerOptions& options) noexcept {
    Finished done;
    done.index = index;
    try {
        run_and_judge(entry, options, done);
    } catch (...) {
        context::leave_capture();
        // Nothing here asks for memory; the message is made on the main thread.
        done.result = TestResult{ResultKind::failed_with_message, {}};
        done.not_run = std::current_exception();
    }
    return done;
}

// The failure message of a test its worker could not run or judge.
std::string not_run_message(const std::exception_ptr& thrown) {
    std::string reason;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "an exception of unknown type";
    }
    return "test could not be run or judged: " + reason;
}

// Once interrupted, the run is ending on the interrupt thread: no test
// starts and nothing more is reported.
void stop_if_interrupted() {
    if (platform::interrupted()) platform::wait_for_interrupted_end();
}

// The tests of one run while they go: each started on a worker thread of its
// own (or, when none is to be had, right here), and each handed back once it
// has finished, with the long-running notices of multi-threaded runs given
// out while the main thread waits.
class Workers {
public:
    Workers(const std::vector<TestEntry>& selected, const RunnerOptions& options, const ExecutionSettings& settings,
            std::size_t thread_count, ReportWriter& report)
        : selected_(selected),
          options_(options),
          settings_(settings),
          report_(report),
          // Each test hands in one result: room for all of them, made now.
          channel_(std::make_shared<Channel<Finished>>(selected.size())),
          shared_options_(std::make_shared<const RunnerOptions>(options)),
          multi_threaded_(thread_count > 1) {}

    std::size_t running() const { return running_.size(); }

    // Reports the start of the test at `index` and starts it; an ignored
    // test (or any test when tests are not run) finishes at once.
    void start(std::size_t index) {
        const TestEntry& entry = selected_[index];
        report_.test_start(entry);
        running_.insert(index);
        if (!options_.run_tests || entry.ignored) {
            channel_->send(ignored_result(index));
            return;
        }
        if (multi_threaded_) deadlines_.emplace_back(Clock::now() + settings_.long_running_after, index);
        // The thread's place is made before it starts: once it runs, nothing
        // here may fail and have the test run a second time right here.
        const auto slot = threads_.try_emplace(index).first;
        try {
            slot->second = platform::Thread::start(
                std::string(entry.name), std::max(settings_.stack_size, minimum_worker_stack_size),
                [channel = channel_, options = shared_options_, entry, index]() noexcept {
                    channel->send(run_one_test(index, entry, *options));
                });
            return;
        } catch (const std::system_error& error) {
            threads_.erase(slot);
            const bool no_memory = error.code() == std::errc::not_enough_memory;
            // A stack larger than the default that the system will not give
            // is the variable's fault, and running every test here one at a
            // time instead would hide it.
            if (no_memory && settings_.stack_size > default_worker_stack_size) {
                throw RunnerAbort(std::string(common::env_min_stack) + " asks for a stack of " +
                                  std::to_string(settings_.stack_size) +
                                  " bytes, which no thread can get: " + platform::describe(error.code()));
            }
            if (!no_memory && error.code() != std::errc::resource_unavailable_try_again)
                throw RunnerAbort("failed to spawn thread to run test: " + error.code().message());
        } catch (const std::bad_alloc&) {
            threads_.erase(slot);
        }
        // No thread to be had (a limit on threads, or memory for one): run
        // the test right here instead.
        channel_->send(run_one_test(index, entry, options_));
        context::mark_main_thread();
    }

    // Waits for the next test to finish. A test still running when its
    // deadline passes gets its one long-running notice meanwhile.
    Finished next_finished() {
        for (;;) {
            if (!multi_threaded_ || deadlines_.empty()) return channel_->receive();
            if (auto finished = channel_->receive_until(deadlines_.front().first)) return std::move(*finished);
            // Each passed deadline is dropped.
            const auto now = Clock::now();
            while (!deadlines_.empty() && deadlines_.front().first <= now) {
                const std::size_t index = deadlines_.front().second;
                deadlines_.pop_front();
                if (running_.contains(index)) report_.long_running(selected_[index]);
            }
        }
    }

    // The finished test as the report takes it, its worker joined: a worker
    // that ended abnormally after its test passed fails the test.
    CompletedTest complete(Finished finished) {
        CompletedTest test{&selected_[finished.index], std::move(finished.result), finished.exec_time,
                           std::move(finished.output)};
        if (finished.not_run) test.result.message = not_run_message(finished.not_run);
        running_.erase(finished.index);
        if (auto thread = threads_.find(finished.index); thread != threads_.end()) {
            const bool ended_normally = thread->second.join();
            threads_.erase(thread);
            if (!ended_normally && test.result.kind == ResultKind::ok)
                test.result = {ResultKind::failed_with_message, "panicked after reporting success"};
        }
        return test;
    }

private:
    const std::vector<TestEntry>& selected_;
    const RunnerOptions& options_;
    const ExecutionSettings& settings_;
    ReportWriter& report_;
    // Shared with the workers, so a worker abandoned by fail fast can still
    // hand in its result safely; for the same reason each worker runs its own
    // copy of its entry.
    std::shared_ptr<Channel<Finished>> channel_;
    std::shared_ptr<const RunnerOptions> shared_options_;
    const bool multi_threaded_;
    std::map<std::size_t, platform::Thread> threads_;
    std::set<std::size_t> running_;
    std::deque<std::pair<Clock::time_point, std::size_t>> deadlines_;  // in start order
};

}  // namespace

void list_tests(const std::vector<TestEntry>& selected, ReportWriter& report) {
    report.discovery_start();
    DiscoveryCounts counts;
    for (const TestEntry& entry : selected) {
        report.test_discovered(entry, "test");
        ++counts.tests;
        if (entry.ignored) ++counts.ignored;
    }
    report.discovery_finish(counts);
}

bool run_tests(const RunnerOptions& options, const RunPlan& plan, std::size_t thread_count, ReportWriter& report,
               const ExecutionSettings& settings) {
    const std::vector<TestEntry>& selected = plan.tests;
    RunState state;
    state.total = selected.size();
    state.filtered_out = plan.filtered_out;
    report.run_start(selected.size(), plan.shuffle_seed);

    Workers workers(selected, options, settings, thread_count, report);
    std::size_t next = 0;
    while (next < selected.size() || workers.running() > 0) {
        while (next < selected.size() && workers.running() < thread_count) {
            stop_if_interrupted();
            workers.start(next++);
        }
        Finished finished = workers.next_finished();
        stop_if_interrupted();
        const CompletedTest test = workers.complete(std::move(finished));
        report.test_result(test);
        state.record(test);
        if (options.fail_fast && is_failure(test.result.kind)) break;  // the rest are abandoned
    }

    state.suite_time = Clock::now() - plan.suite_start;
    return report.run_finish(state);
}

}  // namespace nv::runner
