/*
 * Makes a pipe for each stream in piped mode, moving one end into the caller's slot and the other
 * into the returned ChildStdio.
 */
#include "platform/child_stdio.hpp"

#include <utility>

namespace nv::platform {

ChildStdio pipe_child_stdio(const StartOptions& launch, PipeEnd* const (&parent_ends)[3]) {
    ChildStdio stdio;
    stdio.modes[0] = launch.stdin_mode;
    stdio.modes[1] = launch.stdout_mode;
    stdio.modes[2] = launch.stderr_mode;
    for (int stream = 0; stream < 3; ++stream) {
        // For a stream that is not piped, its parent_ends pointer is never dereferenced.
        if (stdio.modes[stream] != Stdio::piped) continue;
        // If this throws on a later stream, parent ends already moved out stay with the caller.
        PipePair pipe = make_pipe();
        // The child reads its input and writes its outputs.
        const bool child_reads = stream == 0;
        stdio.child_ends[stream] = std::move(child_reads ? pipe.read : pipe.write);
        *parent_ends[stream] = std::move(child_reads ? pipe.write : pipe.read);
    }
    return stdio;
}

}  // namespace nv::platform
