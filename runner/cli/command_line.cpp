#include "runner/cli/command_line.hpp"

#include "runner/cli/argument_reader.hpp"
#include "runner/cli/help_text.hpp"
#include "runner/cli/option_checks.hpp"

#include <optional>
#include <span>

namespace nv::runner {

ParsedCommandLine read_command_line(const std::vector<std::string>& args, const EnvLookup& env,
                                    const cli::SuiteOutline& suite) {
    std::optional<std::string_view> program_name;
    std::span<const std::string> after_program_name;
    if (!args.empty()) {
        program_name = args.front();
        after_program_name = std::span<const std::string>(args).subspan(1);
    }

    const auto reading = cli::read_arguments(after_program_name);
    if (reading.error) {
        return {ParsedCommandLine::Outcome::usage_error, {}, *reading.error};
    }
    // Help wins over every check: its values are never looked at.
    if (reading.arguments.given(cli::OptionId::help)) {
        return {ParsedCommandLine::Outcome::help, {}, cli::help_text(program_name, suite)};
    }
    return cli::check_options(reading.arguments, env);
}

}  // namespace nv::runner
