// Text that the pretty and terse formats (and the pretty-style listing)
// share: the run's opening line, the long-running notice, listing lines,
// the output blocks and the closing summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/registry.hpp"
#include "runner/report/piece_writer.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

// "\nrunning 3 tests\n", with " (shuffle seed: N)" before the line feed when
// the run is shuffled.
std::string run_start_text(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);

// "test NAME has been running for over 60 seconds\n", with the seconds of
// long_running_notice_delay.
std::string long_running_text(const TestEntry& entry);

// "NAME: KIND\n".
std::string listing_line(const TestEntry& entry, std::string_view kind_word);

// "\n" (when anything was listed), then "2 tests, 1 benchmark\n".
std::string listing_summary(const DiscoveryCounts& counts);

// The block for one list of results under `heading`: the heading, the
// "---- NAME stdout ----" sections of the results that printed something,
// the heading again and the sorted names, four spaces in.
void write_result_block(PieceWriter& out, std::string_view heading, const std::vector<EntryOutput>& results);

// "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered
// out; finished in 0.50s\n\n", the "ok" green (or "FAILED" red).
void write_summary(PieceWriter& out, const RunState& state);

}  // namespace nv::runner
