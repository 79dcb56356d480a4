// What the stale-home sweep adds to a run's start: remove_stale_temp_dirs on
// a temp folder holding a few thousand entries that are none of ours (and a
// few homes of a run still going, whose run is looked up once), and on one
// holding 20,000 kept pairs a neighbour planted (homes of our form of an
// ended run, each with its mark), against one plain readdir listing of the
// same folder, calls alternating one by one. The sweep lists the folder once
// and looks nothing up on disk for a name it leaves, so the listing is its
// floor.
#include "bench/measure.hpp"
#include "bench/baseline.h"

#include "platform/process_info.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace nv::bench {

namespace {

constexpr int unrelated_entries = 5000;
constexpr int live_homes = 20;
constexpr int planted_pairs = 20000;

void fill(const std::filesystem::path& folder) {
    for (int i = 0; i < unrelated_entries; ++i) {
        // Files and folders, some with dashes and digits as ours have.
        const std::filesystem::path entry = folder / ("unrelated-" + std::to_string(i) + "-0-" + std::to_string(i * 7));
        if (i % 4 == 0) std::filesystem::create_directory(entry);
        else std::ofstream{entry};
    }
    const long long pid = platform::current_process_id();
    const auto start = platform::process_start_time(pid).value_or(0);
    for (int i = 0; i < live_homes; ++i) {
        std::filesystem::create_directory(folder / ("native_vesk-" + std::to_string(pid) + "-" + std::to_string(start) +
                                                    "-" + std::to_string(i) + "-0123456789abcdef"));
    }
}

// The sweep against one plain listing of the same folder, calls alternating
// one by one; the sweep must remove nothing there.
Row sweep_against_listing(const std::filesystem::path& folder, long expected_entries, const Settings& settings,
                          const std::string& measure) {
    std::vector<double> sweep, listing;
    for (int round = 0; round < settings.sweep_rounds; ++round) {
        auto begin = Clock::now();
        const auto removed = platform::remove_stale_temp_dirs(folder);
        auto end = Clock::now();
        if (!removed.empty()) throw std::runtime_error("the sweep removed what it must leave");
        sweep.push_back(seconds_between(begin, end));
        begin = Clock::now();
        const long count = baseline_list_folder(folder.c_str());
        end = Clock::now();
        if (count != expected_entries) throw std::runtime_error("the folder does not hold what the bench put there");
        listing.push_back(seconds_between(begin, end));
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < sweep.size(); ++i) ratios.push_back(sweep[i] / listing[i]);
    return Row{.measure = measure,
               .ours = format_seconds(median(sweep)),
               .yardstick = format_seconds(median(listing)),
               .ratio = median(ratios),
               .goal = Row::Goal::at_most,
               .target = 1.25,
               .detail = std::to_string(settings.sweep_rounds) + " rounds; ratio median " +
                         format_ratio(median(ratios)) + ", worst " +
                         format_ratio(*std::max_element(ratios.begin(), ratios.end())) + "; sweep " +
                         spread(sweep, format_seconds) + ", listing " + spread(listing, format_seconds)};
}

}  // namespace

Row measure_sweep_cost(const Programs&, const Settings& settings) {
    const platform::TempDir folder = platform::TempDir::create("nv-bench-sweep-");
    fill(folder.path());
    return sweep_against_listing(
        folder.path(), unrelated_entries + live_homes + 2, settings,
        "stale-home sweep, " + std::to_string(unrelated_entries) + " unrelated entries / one listing");
}

Row measure_sweep_planted_pairs(const Programs&, const Settings& settings) {
    // What a neighbour can plant to slow every later run down: homes of our
    // form, of a run that has ended, each with its kept mark. They are kept,
    // so they stay; pairing them must cost no more than a hash each.
    const platform::TempDir folder = platform::TempDir::create("nv-bench-sweep-pairs-");
    for (int i = 0; i < planted_pairs; ++i) {
        const std::filesystem::path home =
            folder.path() / ("native_vesk-99999999-5-" + std::to_string(i) + "-0123456789abcdef");
        std::filesystem::create_directory(home);
        std::filesystem::path mark = home;
        mark += ".kept";
        std::ofstream{mark};
    }
    return sweep_against_listing(
        folder.path(), 2L * planted_pairs + 2, settings,
        "stale-home sweep, " + std::to_string(planted_pairs) + " planted kept pairs / one listing");
}

}  // namespace nv::bench
