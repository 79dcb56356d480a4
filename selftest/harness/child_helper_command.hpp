// A command for the child helper program (child_helper.cpp) with arguments.
#pragma once

#include "harness/command.hpp"
#include "build_paths.hpp"

#include <initializer_list>
#include <string>

namespace nv::harness {

inline Command child_helper_command(std::initializer_list<std::string> args) {
    Command command(NV_CHILD_HELPER);
    for (const std::string& arg : args) command.arg(arg);
    return command;
}

}  // namespace nv::harness
