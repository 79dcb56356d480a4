#include "runner/report_events.hpp"

namespace nv::runner {

void RunState::record(const CompletedTest& test) {
    switch (test.result.kind) {
    case ResultKind::ok:
        ++passed;
        successes.push_back({test.entry, test.output});
        break;
    case ResultKind::failed:
        ++failed;
        failures.push_back({test.entry, test.output});
        break;
    case ResultKind::failed_with_message:
        ++failed;
        failures.push_back({test.entry, test.output + "note: " + test.result.message});
        break;
    case ResultKind::ignored:
        ++ignored;
        ignores.push_back({test.entry, test.output});
        break;
    case ResultKind::time_failed:
        ++failed;
        time_failures.push_back({test.entry, test.output});
        break;
    }
}

}  // namespace nv::runner
