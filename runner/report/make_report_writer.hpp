// Setting up the report writer for a listing or a run.
#pragma once

#include <memory>

#include "runner/environment.hpp"
#include "runner/options.hpp"
#include "runner/output/output.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

// Whether the report is coloured: never for json, junit or any listing;
// otherwise by --color: always, never, or (auto) when capture is on and the
// output is a terminal.
bool report_uses_colour(const RunnerOptions& options, bool listing, bool output_is_terminal);

// The writer for options.format (junit listings use the pretty layout),
// writing to `output` (make_stdout_output() in the real program). When the
// report is coloured, TERM, TERMINFO, TERMINFO_DIRS, HOME and MSYSCON are
// read through `env` to find out how to colour.
std::unique_ptr<ReportWriter> make_report_writer(const RunnerOptions& options, bool multi_threaded, bool listing,
                                                 const EnvLookup& env, std::unique_ptr<Output> output);

}  // namespace nv::runner
