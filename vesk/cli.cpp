#include "vesk/cli.hpp"

#include "vesk/command_context.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace vesk {

namespace {

struct CommandSpec {
    std::string_view name;       // as typed, "live" subcommands with "live "
    std::string_view arguments;  // for usage lines
    std::string_view summary;
    std::size_t min_positional;
    std::size_t max_positional;
    std::array<std::string_view, 2> flags;  // the options it takes; empty slots unused
    int (*run)(Context&, const Args&);

    bool takes_flag(std::string_view flag) const {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
    std::string usage() const {
        std::string line = "vesk " + std::string(name);
        if (!arguments.empty()) line += " " + std::string(arguments);
        return line;
    }
};

constexpr CommandSpec commands[] = {
    {"setup", "ID", "create the perch ID (or renew it) and mark it ready", 1, 1, {}, run_setup},
    {"stop", "ID | --all", "remove the perch ID, or every perch", 0, 1, {"--all"}, run_stop},
    {"list", "[--all]", "list the online perches; --all adds the offline ones", 0, 0, {"--all"}, run_list},
    {"reboot", "[ID]", "renew your perch: ready marker, inbox and record", 0, 1, {}, run_reboot},
    {"deliver", "TARGET [SENDER]", "send standard input to the perch TARGET", 1, 2, {}, run_deliver},
    {"send", "TARGET [SENDER] [--deferred]",
     "the same; --deferred waits for TARGET's next wake instead of causing one", 1, 2, {"--deferred"}, run_send},
    {"reply", "ANSWERED [OWN]", "answer the last message ANSWERED sent you, with standard input", 1, 2, {},
     run_reply},
    {"poll", "ID [--setup] [--once]",
     "wait for messages to ID and print them; --setup creates ID, --once ends after one delivery", 1, 1,
     {"--setup", "--once"}, run_poll},
    {"session-resume", "", "list the perches a session can take up again (workers excluded)", 0, 0, {},
     run_session_resume},
    {"cleanup-session", "", "remove this session's perches whose process has ended", 0, 0, {},
     run_cleanup_session},
    {"live commune", "[WORD]", "add standard input to the commune log; WORD is your perch or a topic", 0, 1,
     {}, run_live_commune},
    {"live psyche-download", "[ID]", "print your perch's record", 0, 1, {}, run_live_psyche_download},
    {"live signoff", "[true|false] [ID]", "mark your perch offline; true also stops it", 0, 2, {},
     run_live_signoff},
};

constexpr std::string_view live_prefix = "live ";

// The live subcommands' names, in table order: "commune, psyche-download or
// signoff" with ", " and " or ", "commune|psyche-download|signoff" with "|".
std::string live_subcommands(std::string_view separator, std::string_view last_separator) {
    std::vector<std::string_view> names;
    for (const auto& command : commands) {
        if (command.name.starts_with(live_prefix)) names.push_back(command.name.substr(live_prefix.size()));
    }
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += i + 1 == names.size() ? last_separator : separator;
        joined += names[i];
    }
    return joined;
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& command : commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h"; }

int usage_error(CommandIo& io, std::string_view problem, std::string_view usage) {
    io.err << "vesk: " << problem << "\n"
           << "Usage: " << usage << "\n";
    return exit_code::usage;
}

// Splits and counts the arguments; throws UsageError.
Args parse_args(const CommandSpec& command, std::span<const std::string> rest) {
    Args args;
    for (const auto& arg : rest) {
        if (arg.starts_with("--")) {
            if (!command.takes_flag(arg)) throw UsageError("unknown option '" + arg + "'");
            args.flags.push_back(arg);
        } else {
            args.positional.push_back(arg);
        }
    }
    if (args.positional.size() < command.min_positional) throw UsageError("missing arguments");
    if (args.positional.size() > command.max_positional) throw UsageError("too many arguments");
    return args;
}

int run_command(const CommandSpec& command, std::span<const std::string> rest, CommandIo& io) {
    try {
        if (std::any_of(rest.begin(), rest.end(), [](const std::string& arg) { return is_help_flag(arg); })) {
            io.out << "Usage: " << command.usage() << "\n  " << command.summary << "\n";
            return exit_code::ok;
        }
        const Args args = parse_args(command, rest);
        const auto root = find_data_root(io.env);
        if (!root) {
            io.err << "vesk: cannot tell where to keep data: set PLIM_HOME (or HOME)\n";
            return exit_code::failure;
        }
        Context context{io, Veskery(*root)};
        return command.run(context, args);
    } catch (const UsageError& error) {
        return usage_error(io, error.what(), command.usage());
    } catch (const std::exception& error) {
        io.err << "vesk: error: " << error.what() << "\n";
        return exit_code::failure;
    }
}

}  // namespace

std::string help_text() {
    std::string text = "Usage: vesk COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const auto& command : commands) {
        std::string usage = command.usage().substr(5);  // without "vesk "
        usage.resize(std::max<std::size_t>(usage.size() + 2, 40), ' ');
        text += "  " + usage + std::string(command.summary) + "\n";
    }
    text +=
        "\nMessage bodies are read from standard input. Commands that act for you take your\n"
        "perch id as their last argument; without it they find the perch of your session\n"
        "(VESK_SESSION_ID). Data lives in $PLIM_HOME, by default $HOME/.plim.\n";
    return text;
}

int run_vesk(const std::vector<std::string>& arguments, CommandIo& io) {
    const std::string_view general_usage = "vesk COMMAND [ARGUMENTS]  (vesk --help lists the commands)";
    if (arguments.empty()) return usage_error(io, "no command given", general_usage);
    if (is_help_flag(arguments[0]) || arguments[0] == "help") {
        io.out << help_text();
        return exit_code::ok;
    }
    const bool live = arguments[0] == "live";
    if (live && arguments.size() < 2) {
        return usage_error(io, "live needs a subcommand: " + live_subcommands(", ", " or "),
                           "vesk live " + live_subcommands("|", "|") + " ...");
    }
    const std::string name = live ? std::string(live_prefix) + arguments[1] : arguments[0];
    const CommandSpec* command = find_command(name);
    if (!command) return usage_error(io, "unknown command '" + name + "'", general_usage);
    return run_command(*command, std::span(arguments).subspan(live ? 2 : 1), io);
}

}  // namespace vesk
