// Our runner with NV_BENCH_TESTS trivial tests: each on a worker thread of
// its own, output captured, one report line per test, as the suite runs.
#include "bench/trivial_registry.hpp"
#include "runner/entry_point.hpp"

#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> names = nv::bench::trivial_test_names(nv::bench::trivial_test_count());
    std::vector<nv::runner::TestEntry> registry;
    registry.reserve(names.size());
    for (const std::string& name : names) {
        registry.push_back(nv::runner::TestEntry{
            .name = name, .ignored = false, .ignore_reason = std::nullopt,
            .source_file = "bench/registry_ours.cpp", .start_line = 1, .start_col = 1, .end_line = 1,
            .end_col = 1, .expected_failure = {}, .compile_fail = false, .no_run = false,
            .kind = nv::runner::TestKind::unit, .run = nv::bench::trivial_test_body});
    }
    return nv::runner::entry_point(registry, {}, argc, argv);
}
