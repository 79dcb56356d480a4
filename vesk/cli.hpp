// The vesk command line: finds the command, checks its arguments and runs
// it. Exit codes: 0 done, 1 the command could not do its work, 2 the command
// line is wrong ("Usage:" on standard error).
#pragma once

#include "vesk/command_io.hpp"

#include <string>
#include <vector>

namespace vesk {

// Runs one command; `arguments` are those after the program name.
int run_vesk(const std::vector<std::string>& arguments, CommandIo& io);

// The full help text, as `vesk --help` prints it.
std::string help_text();

}  // namespace vesk
