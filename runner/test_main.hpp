// The runner's main operation: reads the command line, then prints help,
// lists, or runs the registry's tests, and returns the process exit status.
#pragma once

#include "runner/execution.hpp"
#include "runner/registry.hpp"

namespace nv::runner {

int test_main(Registry registry, int argc, char** argv, const ExecutionSettings& settings = {});

}  // namespace nv::runner
