#include "runner/report/make_report_writer.hpp"

#include "runner/colour/colour_writer.hpp"
#include "runner/report/json_writer.hpp"
#include "runner/report/junit_writer.hpp"
#include "runner/report/pretty_writer.hpp"
#include "runner/report/terse_writer.hpp"

namespace nv::runner {

bool report_uses_colour(const RunnerOptions& options, bool listing, bool output_is_terminal) {
    if (listing || options.format == OutputFormat::json || options.format == OutputFormat::junit) return false;
    switch (options.color) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::automatic: break;
    }
    return !options.capture_off && output_is_terminal;
}

std::unique_ptr<ReportWriter> make_report_writer(const RunnerOptions& options, bool multi_threaded, bool listing,
                                                 const EnvLookup& env, std::unique_ptr<Output> output) {
    // Junit is never coloured and writes whole lines itself.
    if (options.format == OutputFormat::junit && !listing)
        return std::make_unique<JunitWriter>(std::move(output), options.show_output);

    std::unique_ptr<colour::ColourWriter> colour;
    if (report_uses_colour(options, listing, output->is_terminal())) colour = colour::make_colour_writer(env);
    PieceWriter pieces(std::move(output), std::move(colour));

    switch (options.format) {
    case OutputFormat::terse: return std::make_unique<TerseWriter>(std::move(pieces), options.show_output);
    case OutputFormat::json: return std::make_unique<JsonWriter>(std::move(pieces), options.show_output);
    case OutputFormat::junit:   // a junit listing has the pretty layout
    case OutputFormat::pretty: break;
    }
    return std::make_unique<PrettyWriter>(std::move(pieces),
                                          PrettySettings{multi_threaded, options.time_options, options.show_output});
}

}  // namespace nv::runner
