// Every report format, in the order the help text shows them. The option
// checks, the help text and make_report_writer all read this one table, so a
// new format is one row here, its factory and its writer.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "runner/environment.hpp"
#include "runner/options.hpp"
#include "runner/output/output.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

// What a format's writer is made from (see make_report_writer).
struct WriterSetup {
    const RunnerOptions& options;
    bool multi_threaded;
    bool listing;
    const EnvLookup& env;
    std::unique_ptr<Output> output;
};

using WriterFactory = std::unique_ptr<ReportWriter> (*)(WriterSetup setup);

// Each format's factory (report_formats.cpp).
std::unique_ptr<ReportWriter> make_pretty_writer(WriterSetup setup);
std::unique_ptr<ReportWriter> make_terse_writer(WriterSetup setup);
std::unique_ptr<ReportWriter> make_json_writer(WriterSetup setup);
std::unique_ptr<ReportWriter> make_junit_writer(WriterSetup setup);  // a junit listing has the pretty layout

struct ReportFormat {
    std::string_view name;     // the value of --format
    OutputFormat format;
    bool gated;                // accepted only with -Z unstable-options
    bool colourable;           // --color applies; a machine-read format is never coloured
    std::string_view summary;  // its line in the help text of --format
    WriterFactory make;
};

// Fields: name, enum value, gated, colourable, summary, factory.
inline constexpr std::array<ReportFormat, 4> report_formats{{
    {"pretty", OutputFormat::pretty, false, true, "Print verbose output", make_pretty_writer},
    {"terse", OutputFormat::terse, false, true, "Display one character per test", make_terse_writer},
    {"json", OutputFormat::json, true, false, "Output a json document", make_json_writer},
    {"junit", OutputFormat::junit, true, false, "Output a JUnit document", make_junit_writer},
}};

// The table is indexed by enum value; keep both orders the same.
constexpr bool formats_match_positions() {
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        if (static_cast<std::size_t>(report_formats[i].format) != i) return false;
    }
    return true;
}
static_assert(formats_match_positions(), "report format table must list formats in OutputFormat order");

constexpr const ReportFormat& report_format(OutputFormat format) {
    return report_formats[static_cast<std::size_t>(format)];
}

// The format a --format value names, or null.
constexpr const ReportFormat* find_report_format(std::string_view name) {
    for (const ReportFormat& format : report_formats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

}  // namespace nv::runner
