// Renders every field of RunnerOptions as text, so a table test can compare
// whole option sets and a mismatch shows which field differs.
#pragma once

#include "runner/options.hpp"

#include <sstream>
#include <string>

namespace nv::runner::selftest {

inline std::string describe(const TimeThreshold& t) {
    return std::to_string(t.warn.count()) + "," + std::to_string(t.critical.count());
}

inline std::string describe(const RunnerOptions& o) {
    std::ostringstream out;
    auto texts = [](const std::vector<std::string>& list) {
        std::string joined = "[";
        for (const auto& item : list) joined += "\"" + item + "\" ";
        return joined + "]";
    };
    out << "list=" << o.list << "\nfilters=" << texts(o.filters) << "\nexact=" << o.exact
        << "\nskip=" << texts(o.skip) << "\nrun_ignored=" << static_cast<int>(o.run_ignored)
        << "\nrun_tests=" << o.run_tests << "\nrun_benchmarks=" << o.run_benchmarks << "\nfail_fast=" << o.fail_fast
        << "\nexclude_expected_failures=" << o.exclude_expected_failures
        << "\nforce_in_process=" << o.force_in_process << "\nlogfile=" << (o.logfile ? *o.logfile : "<none>")
        << "\ncapture_off=" << o.capture_off << "\ncolor=" << static_cast<int>(o.color)
        << "\nformat=" << static_cast<int>(o.format) << "\nshuffle=" << o.shuffle
        << "\nshuffle_seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "<none>")
        << "\ntest_threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "<none>") << "\ntime_options=";
    if (o.time_options) {
        const auto& t = *o.time_options;
        out << "error_on_excess:" << t.error_on_excess << " unit:" << describe(t.unit)
            << " integration:" << describe(t.integration) << " documentation:" << describe(t.documentation)
            << " unknown:" << describe(t.unknown);
    } else {
        out << "<none>";
    }
    out << "\nshow_output=" << o.show_output << "\ntrace_commands=" << o.debug_aids.trace_commands
        << "\nkeep_failed_homes=" << o.debug_aids.keep_failed_homes << "\n";
    return out.str();
}

}  // namespace nv::runner::selftest
