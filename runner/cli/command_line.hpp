// The runner's command line: reads the process's arguments and the
// environment variables that go with them into runner options, or into help,
// or into the one error that rejects the command line.
#pragma once

#include "runner/cli/help_text.hpp"
#include "runner/environment.hpp"
#include "runner/options.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nv::runner {

struct ParsedCommandLine {
    enum class Outcome {
        run,          // options are valid: list or run the tests
        help,         // print `text` to standard output, exit 0
        usage_error,  // print "error: " + text + "\n" to standard error, exit 101
        fatal_error,  // stop with a failure notice whose message is `text`, exit 101
    };
    Outcome outcome = Outcome::run;
    RunnerOptions options;  // valid for Outcome::run
    std::string text;       // help text, error message or failure-notice message
};

// Written to standard output (no line feed) before listing or running when
// `options.logfile` is set.
inline constexpr std::string_view logfile_warning = "warning: `--logfile` is deprecated";

// `args[0]` is the program's name as invoked and may be absent; `suite` is
// what the help text tells of the tests (cli::outline_of the registry).
// Nothing is printed here; the caller acts on the outcome.
ParsedCommandLine read_command_line(const std::vector<std::string>& args, const EnvLookup& env,
                                    const cli::SuiteOutline& suite);

}  // namespace nv::runner
