// A child's standard streams as both platforms prepare them before the start:
// a new pipe for each piped stream, our end for the Process, the child's end
// for the start. Which end is whose is decided here, once, for both
// (process.posix.cpp and process.windows.cpp, which alone include this).
#pragma once

#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace nv::platform {

// Streams 0 to 2: standard input, output, error.
struct ChildStdio {
    Stdio modes[3] = {Stdio::inherit, Stdio::inherit, Stdio::inherit};
    // For each piped stream the child's end of its pipe: the read end of its
    // input, the write end of its outputs. Closed for the other modes, and
    // to be closed in the parent as soon as the child holds its own copy.
    PipeEnd child_ends[3];
};

// Makes a pipe for each stream `launch` pipes; our ends (the write end of
// the child's input, the read ends of its outputs) go to `parent_ends`.
// Throws std::system_error as make_pipe.
ChildStdio pipe_child_stdio(const StartOptions& launch, PipeEnd* const (&parent_ends)[3]);

}  // namespace nv::platform
