/*
 * Holds the factories that the format table points to. Each takes a WriterSetup by value and moves
 * its output into the new writer; the streaming formats go through pieces_for, which also settles
 * colour, while a junit run hands the output over directly.
 */
#include "runner/report/report_formats.hpp"

#include "runner/colour/colour_writer.hpp"
#include "runner/report/json_writer.hpp"
#include "runner/report/junit_writer.hpp"
#include "runner/report/make_report_writer.hpp"
#include "runner/report/pretty_writer.hpp"
#include "runner/report/terse_writer.hpp"

namespace nv::runner {

namespace {

// The output, coloured when report_uses_colour says so.
PieceWriter pieces_for(WriterSetup& setup) {
    // Stays null when the report is not coloured, which makes PieceWriter write every piece plain.
    std::unique_ptr<colour::ColourWriter> colour;
    // The terminal question has to come before the move below, which leaves setup.output null.
    if (report_uses_colour(setup.options, setup.listing, setup.output->is_terminal()))
        colour = colour::make_colour_writer(setup.env);
    return PieceWriter(std::move(setup.output), std::move(colour));
}

}  // namespace

std::unique_ptr<ReportWriter> make_pretty_writer(WriterSetup setup) {
    const RunnerOptions& options = setup.options;
    return std::make_unique<PrettyWriter>(
        pieces_for(setup), PrettySettings{setup.multi_threaded, options.time_options, options.show_output});
}

std::unique_ptr<ReportWriter> make_terse_writer(WriterSetup setup) {
    const bool show_output = setup.options.show_output;
    return std::make_unique<TerseWriter>(pieces_for(setup), show_output);
}

std::unique_ptr<ReportWriter> make_json_writer(WriterSetup setup) {
    const bool show_output = setup.options.show_output;
    return std::make_unique<JsonWriter>(pieces_for(setup), show_output);
}

std::unique_ptr<ReportWriter> make_junit_writer(WriterSetup setup) {
    // JunitWriter overrides no discovery events, so a listing goes to the pretty writer, still
    // uncoloured because report_uses_colour refuses listings.
    if (setup.listing) return make_pretty_writer(std::move(setup));
    // Junit is never coloured and writes whole lines itself.
    return std::make_unique<JunitWriter>(std::move(setup.output), setup.options.show_output);
}

}  // namespace nv::runner
