// The runner's command line: the argument reader and the option checks, with
// the environment variables they read, on arbitrary input.
//
// Input: pieces separated by NUL bytes. A piece that starts with byte 0x01 is
// an environment entry NAME=VALUE (the 0x01 dropped); every other piece is
// an argument, the first one the program's name.
//
// Properties: reading never fails in any other way than by its outcome (no
// exception, no crash); an error or help always has its text; a run's
// options hold only values the checks accept; the same input reads the same.
#include "fuzz_input.hpp"

#include "runner/cli/command_line.hpp"

#include <map>

namespace {

using nv::runner::ParsedCommandLine;

struct Input {
    std::vector<std::string> arguments;
    std::map<std::string, std::string, std::less<>> environment;
};

Input parse(std::string_view bytes) {
    Input input;
    for (std::string& piece : nv::fuzz::split_at_nul(bytes)) {
        if (!piece.empty() && piece.front() == '\x01') {
            const std::size_t equals = piece.find('=');
            if (equals == std::string::npos) continue;
            input.environment[piece.substr(1, equals - 1)] = piece.substr(equals + 1);
        } else {
            input.arguments.push_back(std::move(piece));
        }
    }
    return input;
}

void check_options(const nv::runner::RunnerOptions& options) {
    if (options.test_threads && *options.test_threads == 0) nv::fuzz::property_broken("--test-threads accepted 0");
    if (options.time_options) {
        for (const auto* threshold : {&options.time_options->unit, &options.time_options->integration,
                                      &options.time_options->documentation}) {
            if (threshold->warn.count() < 0 || threshold->critical.count() < 0)
                nv::fuzz::property_broken("a negative time threshold was accepted");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = parse(nv::fuzz::as_text(data, size));
    const nv::runner::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = input.environment.find(name);
        if (found == input.environment.end()) return std::nullopt;
        return found->second;
    };
    const nv::runner::cli::SuiteOutline suite{};  // the help's counts play no part in these properties
    const ParsedCommandLine first = nv::runner::read_command_line(input.arguments, env, suite);
    switch (first.outcome) {
    case ParsedCommandLine::Outcome::run: check_options(first.options); break;
    case ParsedCommandLine::Outcome::help:
    case ParsedCommandLine::Outcome::usage_error:
    case ParsedCommandLine::Outcome::fatal_error:
        if (first.text.empty()) nv::fuzz::property_broken("an error or help without text");
        break;
    }
    const ParsedCommandLine again = nv::runner::read_command_line(input.arguments, env, suite);
    if (again.outcome != first.outcome || again.text != first.text)
        nv::fuzz::property_broken("the same command line read differently", first.text + "\n---\n" + again.text);
    return 0;
}
