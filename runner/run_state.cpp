#include "runner/run_state.hpp"

namespace nv::runner {

void RunState::record(const CompletedTest& test) {
    if (is_failure(test.result.kind)) ++failed;
    switch (test.result.kind) {
    case ResultKind::ok:
        ++passed;
        successes.push_back({test.entry, test.output});
        break;
    case ResultKind::ignored:
        ++ignored;
        ignores.push_back({test.entry, test.output});
        break;
    case ResultKind::failed: failures.push_back({test.entry, test.output}); break;
    case ResultKind::failed_with_message:
        failures.push_back({test.entry, test.output + "note: " + test.result.message});
        break;
    case ResultKind::time_failed: time_failures.push_back({test.entry, test.output}); break;
    }
}

}  // namespace nv::runner
