// Starting a child on Linux so that it never outlives us, whatever ends us
// (kill -9 and the out-of-memory killer included): the child asks the kernel
// for SIGKILL when its parent goes (PR_SET_PDEATHSIG) before it runs the
// program. Used only by process.posix.cpp.
//
// The kernel sends that signal when the *thread* that started the child ends,
// not the process: a child started from a test's thread would be killed as
// soon as that test ended, while a let-go poll is meant to run on until the
// end of the run. So every child is started from one thread that lives as
// long as the process (the starter thread); callers hand it their prepared
// start and wait for the answer. A caller that waits for its child's end on
// its own thread (a command run to completion) starts it right there
// instead: that thread outlives the child, and the start is spared two
// hand-overs between threads, each a wait for a CPU on a busy machine.
#pragma once

#include "platform/process.hpp"

#include <sys/types.h>

namespace nv::platform::posix {

// What the child does to one of its standard streams before it runs the
// program, by its Stdio mode: nothing (inherits ours), dup2 from `fd` (its
// end of the pipe), the null device, closed.
struct ChildStream {
    Stdio mode = Stdio::inherit;
    int fd = -1;  // piped only
};

// Everything prepared by the caller, so that the child only makes system
// calls (it shares our memory until it has run the program).
struct ChildPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    ChildStream streams[3];
    bool own_process_group = false;
};

// Starts the child on the starter thread with default signal dispositions, an
// empty signal mask and a parent-death signal. Returns its pid, or throws
// std::system_error (the errno of whichever step failed, exec included).
pid_t start_child(const ChildPlan& plan);

// The same start on the calling thread, for a child that this thread waits
// for: were the thread to end first, the child would be killed with it.
pid_t start_child_here(const ChildPlan& plan);

}  // namespace nv::platform::posix
