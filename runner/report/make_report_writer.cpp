/*
 * Decides whether a report is coloured and builds its writer, both by way of the table row for the
 * chosen format.
 */
#include "runner/report/make_report_writer.hpp"

#include "runner/report/report_formats.hpp"

namespace nv::runner {

bool report_uses_colour(const RunnerOptions& options, bool listing, bool output_is_terminal) {
    // Tested before the colour choice, so ColorChoice::always cannot colour a listing or a json
    // report.
    if (listing || !report_format(options.format).colourable) return false;
    switch (options.color) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::automatic: break;
    }
    return !options.capture_off && output_is_terminal;
}

std::unique_ptr<ReportWriter> make_report_writer(const RunnerOptions& options, bool multi_threaded, bool listing,
                                                 const EnvLookup& env, std::unique_ptr<Output> output) {
    return report_format(options.format).make({options, multi_threaded, listing, env, std::move(output)});
}

}  // namespace nv::runner
