// Everything a vesk command takes from and gives to the outside world apart
// from the file system: its standard streams and its environment. The
// executable wires these to the real process; tests wire them to strings.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "common/env_lookup.hpp"

namespace vesk {

using nv::common::EnvLookup;

struct CommandIo {
    // Reads the whole of standard input; only commands that take a message
    // body call it, so a command that needs none never blocks on it.
    std::function<std::string()> read_stdin;
    std::ostream& out;
    std::ostream& err;
    EnvLookup env;
};

}  // namespace vesk
