// The runner's entry point, which a suite's main hands its registry, how it
// declares a test, and its command line to: reads the command line, then
// prints help, lists, or runs the registry's tests, and returns the process
// exit status.
#pragma once

#include "runner/execution.hpp"
#include "runner/registry.hpp"

namespace nv::runner {

int entry_point(Registry registry, TestDeclaration declaration, int argc, char** argv,
                const ExecutionSettings& settings = {});

}  // namespace nv::runner
