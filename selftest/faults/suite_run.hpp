// Running a build of the suite as a child process and reading its pretty
// report: which tests failed, what each one printed, and whether that holds
// exactly a given failure notice.
#pragma once

#include "harness/command.hpp"
#include "platform/process.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nv::faults {

// The environment changes that give a suite run a known start: the runner's
// own variables (thread count, capture, shuffle, ...) removed, and the
// fault_vesk variables set.
struct FaultSetting {
    std::string fault;        // NV_FAULT ("" for none)
    std::string record_file;  // NV_FAULT_RECORD
    std::string pid_dir;      // NV_FAULT_PID_DIR
};
std::vector<platform::EnvChange> suite_environment(const FaultSetting& setting);

// Runs `suite args...` with `env` on top of our own environment and waits
// for it, keeping both output streams (standard output is its report).
// Throws std::system_error.
harness::Outcome run_suite(const std::string& suite, std::vector<std::string> args,
                           std::vector<platform::EnvChange> env);

// The names listed under the report's closing "failures:" heading.
std::vector<std::string> failed_tests(std::string_view report);

// What a failed test printed, as the report's "---- NAME stdout ----" block
// shows it; empty when the report has no such block.
std::string captured_output(std::string_view report, std::string_view test);

// Whether `captured` is exactly the failure notice of `test`,
// "\nthread 'TEST' (ID) panicked at tests/native_vesk.cpp:LOCATION:\nMESSAGE\n"
// with any decimal thread id, followed at most by the runner's one-line note
// about backtraces (which only the first failure of a run carries).
bool is_failure_notice(std::string_view captured, std::string_view test, std::string_view location,
                       std::string_view message);

}  // namespace nv::faults
