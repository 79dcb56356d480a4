// The poll faults of fault_vesk: `poll` commands that go wrong in the ways a
// real poll could, each built around our own poll so that everything else
// about the command stays as it is.
#pragma once

#include "vesk/command_io.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nv::faults {

// Whether `fault` names one of the poll faults below.
bool is_poll_fault(std::string_view fault);

// The names of the poll faults, for error messages.
std::vector<std::string_view> poll_fault_names();

// Runs `poll ...` (the arguments after the program name) with `fault`, which
// must be a poll fault. Streams go straight to `io` as the poll runs.
int run_faulty_poll(std::string_view fault, const std::vector<std::string>& arguments, vesk::CommandIo& io);

}  // namespace nv::faults
