#include "runner/cli/option_checks.hpp"

#include "common/runner_variables.hpp"
#include "runner/cli/integer_reader.hpp"
#include "runner/cli/time_threshold_variables.hpp"
#include "runner/report/report_formats.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nv::runner::cli {

namespace {

using Outcome = ParsedCommandLine::Outcome;

// Why the options cannot be used. A usage error blames the command line; a
// fatal error blames an environment variable and stops the runner with a
// failure notice instead.
struct Rejection {
    Outcome outcome;
    std::string text;
};

Rejection usage_error(std::string text) { return {Outcome::usage_error, std::move(text)}; }
Rejection fatal_error(std::string text) { return {Outcome::fatal_error, std::move(text)}; }

constexpr std::string_view gate_value = "unstable-options";

// Both steps that open the gate, so a refusal says how to get on. It gives
// 1, which cmd and PowerShell can set (an empty value unsets the variable
// there); any value, the empty one included, still opens the gate.
const std::string gate_directions =
    "set " + std::string(common::env_bootstrap) + " to 1 (or any other value) and pass -Z " + std::string(gate_value);

std::string gate_refusal(std::string_view name, std::string_view what) {
    return "The \"" + std::string(name) + "\" " + std::string(what) +
           " is accepted only by development builds and only with -Z " + std::string(gate_value) + ": " +
           gate_directions;
}

// "pretty, terse, json or junit": every format's name, in table order.
std::string format_choices() {
    std::string choices;
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        if (i > 0) choices += i + 1 == report_formats.size() ? " or " : ", ";
        choices += report_formats[i].name;
    }
    return choices;
}

// "0" turns a switch variable off; any other value that is valid UTF-8 turns
// it on.
bool switch_variable_on(const EnvLookup& env, std::string_view name) {
    const auto value = get_unicode(env, name);
    return value && *value != "0";
}

class OptionChecker {
public:
    OptionChecker(const ReadArguments& arguments, const EnvLookup& env) : arguments_(arguments), env_(env) {}

    ParsedCommandLine run() {
        ParsedCommandLine result;
        std::optional<Rejection> rejection = check_gate();
        if (!rejection) rejection = refuse_gated_options();
        if (!rejection) rejection = read_time_options();
        if (!rejection) read_shuffle();
        if (!rejection) rejection = read_shuffle_seed();
        if (!rejection) rejection = read_run_ignored();
        if (!rejection) read_capture();
        if (!rejection) read_debug_aids();
        if (!rejection) rejection = read_test_threads();
        if (!rejection) rejection = read_color();
        if (!rejection) rejection = read_format();
        if (rejection) {
            result.outcome = rejection->outcome;
            result.text = std::move(rejection->text);
            return result;
        }
        read_plain_options();
        result.options = std::move(options_);
        return result;
    }

private:
    bool given(OptionId id) const { return arguments_.given(id); }

    std::optional<Rejection> check_gate() {
        const auto value = arguments_.value(OptionId::unstable);
        if (!value) return std::nullopt;
        if (!get_unicode(env_, common::env_bootstrap)) {
            return usage_error("the option `Z` is accepted only by development builds: " + gate_directions);
        }
        if (*value != gate_value) return usage_error("Unrecognized option to `Z`");
        gate_open_ = true;
        return std::nullopt;
    }

    std::optional<Rejection> refuse_gated_options() const {
        if (gate_open_) return std::nullopt;
        constexpr OptionId gated_flags[] = {
            OptionId::force_run_in_process, OptionId::exclude_should_panic, OptionId::fail_fast,
            OptionId::report_time,          OptionId::ensure_time,          OptionId::shuffle,
        };
        for (const OptionId id : gated_flags) {
            if (given(id)) return usage_error(gate_refusal(definition_of(id).long_name, "flag"));
        }
        if (given(OptionId::shuffle_seed)) {
            return usage_error(gate_refusal(definition_of(OptionId::shuffle_seed).long_name, "option"));
        }
        return std::nullopt;
    }

    std::optional<Rejection> read_time_options() {
        const bool report = given(OptionId::report_time);
        const bool ensure = given(OptionId::ensure_time);
        if (!report && !ensure) return std::nullopt;
        auto reading = read_time_threshold_variables(env_);
        if (reading.error) return fatal_error(std::move(*reading.error));
        reading.options.error_on_excess = ensure;
        options_.time_options = reading.options;
        return std::nullopt;
    }

    void read_shuffle() {
        options_.shuffle = given(OptionId::shuffle) || (gate_open_ && switch_variable_on(env_, common::env_shuffle));
    }

    std::optional<Rejection> read_shuffle_seed() {
        if (const auto value = arguments_.value(OptionId::shuffle_seed)) {
            const auto reading = read_u64(*value);
            if (!reading.ok()) {
                return usage_error("argument for --shuffle-seed must be a number (error: " +
                                   std::string(message_of(*reading.error)) + ")");
            }
            options_.shuffle_seed = reading.value;
            return std::nullopt;
        }
        if (!gate_open_) return std::nullopt;
        const auto variable = get_unicode(env_, common::env_shuffle_seed);
        if (!variable) return std::nullopt;
        const auto reading = read_u64(*variable);
        if (!reading.ok()) {
            return fatal_error(std::string(common::env_shuffle_seed) + " is `" + *variable + "`, should be a number.");
        }
        options_.shuffle_seed = reading.value;
        return std::nullopt;
    }

    std::optional<Rejection> read_run_ignored() {
        const bool include = given(OptionId::include_ignored);
        const bool only = given(OptionId::ignored);
        if (include && only) return usage_error("the options --include-ignored and --ignored are mutually exclusive");
        options_.run_ignored = include ? RunIgnored::also : only ? RunIgnored::only : RunIgnored::no;
        return std::nullopt;
    }

    void read_capture() {
        // The variable is consulted only when the command line says nothing.
        options_.capture_off = given(OptionId::no_capture) || given(OptionId::nocapture) ||
                               switch_variable_on(env_, common::env_nocapture);
    }

    // Switches for working out why a test failed; only the environment sets them.
    void read_debug_aids() {
        options_.debug_aids.trace_commands = switch_variable_on(env_, common::env_trace);
        options_.debug_aids.keep_failed_homes = switch_variable_on(env_, common::env_keep_home);
    }

    std::optional<Rejection> read_test_threads() {
        const auto value = arguments_.value(OptionId::test_threads);
        if (!value) return std::nullopt;
        const auto reading = read_word(*value);
        if (reading.ok() && reading.value == 0) return usage_error("argument for --test-threads must not be 0");
        if (!reading.ok()) {
            return usage_error("argument for --test-threads must be a number > 0 (error: " +
                               std::string(message_of(*reading.error)) + ")");
        }
        options_.test_threads = static_cast<std::size_t>(reading.value);
        return std::nullopt;
    }

    std::optional<Rejection> read_color() {
        const auto value = arguments_.value(OptionId::color);
        if (!value) return std::nullopt;
        if (*value == "auto") {
            options_.color = ColorChoice::automatic;
        } else if (*value == "always") {
            options_.color = ColorChoice::always;
        } else if (*value == "never") {
            options_.color = ColorChoice::never;
        } else {
            return usage_error("argument for --color must be auto, always, or never (was " + *value + ")");
        }
        return std::nullopt;
    }

    std::optional<Rejection> read_format() {
        const auto value = arguments_.value(OptionId::format);
        if (!value) {
            options_.format = given(OptionId::quiet) ? OutputFormat::terse : OutputFormat::pretty;
            return std::nullopt;
        }
        const ReportFormat* format = find_report_format(*value);
        if (!format) return usage_error("argument for --format must be " + format_choices() + " (was " + *value + ")");
        if (format->gated && !gate_open_) return usage_error(gate_refusal(*value, "format"));
        options_.format = format->format;
        return std::nullopt;
    }

    // Options that cannot be wrong once they were read.
    void read_plain_options() {
        options_.list = given(OptionId::list);
        options_.filters = arguments_.free_arguments;
        options_.exact = given(OptionId::exact);
        options_.skip = arguments_.values(OptionId::skip);
        options_.run_benchmarks = given(OptionId::bench);
        options_.run_tests = !given(OptionId::bench) || given(OptionId::test);
        options_.fail_fast = given(OptionId::fail_fast);
        options_.exclude_expected_failures = given(OptionId::exclude_should_panic);
        options_.force_in_process = given(OptionId::force_run_in_process);
        options_.logfile = arguments_.value(OptionId::logfile);
        options_.show_output = given(OptionId::show_output);
    }

    const ReadArguments& arguments_;
    const EnvLookup& env_;
    bool gate_open_ = false;
    RunnerOptions options_;
};

}  // namespace

ParsedCommandLine check_options(const ReadArguments& arguments, const EnvLookup& env) {
    return OptionChecker(arguments, env).run();
}

}  // namespace nv::runner::cli
