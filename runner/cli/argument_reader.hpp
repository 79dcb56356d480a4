// Reads the arguments after the program name into options and free
// arguments, without judging any value: that is the option checks' work.
//
//   --            ends option reading; everything after it is free
//   -  or  word   a free argument (options and free arguments may mix)
//   --name[=v]    a long option, with an attached value after the first "="
//   -abc          short options; one that takes a value takes the rest of
//                 the argument (-Zunstable-options), or else the next one
//
// A value is taken from the next argument whatever it looks like, so
// `--skip --list` skips tests named like "--list".
#pragma once

#include "runner/cli/option_table.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nv::runner::cli {

struct ReadArguments {
    std::vector<std::string> free_arguments;
    // Per option, in OptionId order: one entry per time it was given, holding
    // its value (empty for a flag).
    std::array<std::vector<std::string>, option_count> occurrences;

    bool given(OptionId id) const { return !occurrences[static_cast<std::size_t>(id)].empty(); }
    // The value of an option that may be given once; empty when absent.
    std::optional<std::string> value(OptionId id) const;
    const std::vector<std::string>& values(OptionId id) const {
        return occurrences[static_cast<std::size_t>(id)];
    }
};

struct ArgumentReading {
    ReadArguments arguments;
    std::optional<std::string> error;  // the first problem met, when any
};

// `arguments` excludes the program name.
ArgumentReading read_arguments(std::span<const std::string> arguments);

}  // namespace nv::runner::cli
