// Every option the runner's command line knows, in the order the help text
// shows them. The argument reader, the help text and the option checks all
// work from this one table, so a name or a hint is spelt in one place only.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace nv::runner::cli {

enum class OptionId {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_panic,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    nocapture,  // hidden spelling of no_capture
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable,  // -Z
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(OptionId::shuffle_seed) + 1;

struct OptionDefinition {
    OptionId id;
    char short_name;             // '\0' when the option has none
    std::string_view long_name;  // empty when the option has none
    std::string_view hint;       // placeholder for the value; empty for a flag
    bool may_repeat;
    bool hidden;                 // accepted, but left out of the help text
    std::string_view description;

    bool takes_value() const { return !hint.empty(); }
    // The name used when the option is reported as repeated.
    std::string_view display_name() const;
};

// All options, in help-text order (hidden ones included, at their place).
std::span<const OptionDefinition> option_table();

const OptionDefinition& definition_of(OptionId id);

}  // namespace nv::runner::cli
