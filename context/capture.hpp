// Per-thread capture of what a test prints through print_out and print_err
// (the failure notice, the command trace and the kept-home note all go
// through print_err). The runner points a worker thread at a buffer of its
// own before the test runs; text printed through these two on that thread
// is then appended there in the order printed. Text written any other way
// (std::cout, stdio, a child's inherited stream) is not captured. Without a
// buffer, print_out and print_err write to the process's own streams.
#pragma once

#include <string>
#include <string_view>

#include "context/debug_aids.hpp"

namespace nv::context {

// Gives the calling thread the name its failure notices show (in full; the
// OS's own thread name may be cut short) and sets where its print_out and
// print_err text goes (nullptr: not captured) and which debugging aids its
// test gets. Only the view is kept: `name` must stay valid for as long as
// the thread may go by it (a registry entry's name always does). Asks for no
// memory, so entering a test cannot fail.
void enter_test_thread(std::string_view name, std::string* capture, DebugAids aids = {});
// Back to uncaptured output and no debugging aids; the thread keeps its name.
void leave_capture();

// The aids given to the calling thread's test.
DebugAids debug_aids();

// The name last given to the calling thread by enter_test_thread or
// mark_main_thread; "<unnamed>" when neither has been called on it.
std::string current_thread_name();

void print_out(std::string_view text);
void print_err(std::string_view text);

// Names the calling thread "main": the runner calls it on its main thread at
// start-up, and again after running a test on that thread itself.
void mark_main_thread();

}  // namespace nv::context
