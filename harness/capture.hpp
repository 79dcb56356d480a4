// Per-thread capture of what a test prints. The runner points a worker
// thread at a buffer of its own before the test runs; everything the test
// prints on either stream, and its failure notice, then lands there in
// order. Without a buffer the text goes straight to the process's streams.
#pragma once

#include <string>
#include <string_view>

namespace nv::harness {

// Help for a developer working out why a test failed, asked for by the
// runner for every test it runs (both off by default).
struct DebugAids {
    bool trace_commands = false;    // each command the test runs adds its lines to the test's output
    bool keep_failed_home = false;  // a failing test leaves its isolated home in place
};

// Names the calling thread for failure notices (the OS may show a truncated
// name; this keeps the whole one) and sets where its output goes
// (nullptr: not captured) and which debugging aids its test gets.
void enter_test_thread(std::string name, std::string* capture, DebugAids aids = {});
// Back to uncaptured output and no debugging aids; the thread keeps its name.
void leave_capture();

// The aids given to the calling thread's test.
DebugAids debug_aids();

// The name given by enter_test_thread, else "main" on the main thread and
// "<unnamed>" on any other.
std::string current_thread_name();

void print_out(std::string_view text);
void print_err(std::string_view text);

// Marks the calling thread as the process's main thread (called once by main).
void mark_main_thread();

}  // namespace nv::harness
