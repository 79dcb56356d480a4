// Everything a vesk command takes from and gives to the outside world apart
// from the file system: its standard streams and its environment. The
// executable wires these to the real process; tests wire them to strings.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vesk {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct CommandIo {
    // Reads the whole of standard input; only commands that take a message
    // body call it, so a command that needs none never blocks on it.
    std::function<std::string()> read_stdin;
    std::ostream& out;
    std::ostream& err;
    EnvLookup env;
};

}  // namespace vesk
