// A registry of synthetic tests that fail, print, sleep and run long, driven
// by the real runner, so our own tests can watch selection, scheduling,
// capture, notices and counters from the outside. The long-running notice
// comes after NV_NOTICE_MS instead of 60 s.
#include "context/capture.hpp"
#include "harness/checks.hpp"
#include "runner/entry_point.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace nv::harness;
using namespace nv::context;
using std::chrono::milliseconds;

void sleep_ms(long ms) { std::this_thread::sleep_for(milliseconds(ms)); }

void alpha_passes() {}
void beta_fails() { check_eq(1, 0, "beta should be zero"); }
void gamma_prints() {
    for (int i = 0; i < 50; ++i) {
        print_out("gamma line " + std::to_string(i) + "\n");
        sleep_ms(1);
    }
}
void delta_prints() {
    for (int i = 0; i < 50; ++i) {
        print_err("delta line " + std::to_string(i) + "\n");
        sleep_ms(1);
    }
}
void epsilon_runs_long() { sleep_ms(NV_NOTICE_MS * 3); }
void zeta_is_slow() { sleep_ms(60); }
void eta_prints_then_fails() {
    print_out("eta was here\n");
    check(false, "eta failed, got: multi\nline");
}
void theta_ignored() { check(false, "an ignored test must not run"); }
void iota_throws() { throw std::runtime_error("iota broke"); }
void fail_0() { check(false, "fail 0"); }
void fail_1() { check(false, "fail 1"); }
void fail_2() { check(false, "fail 2"); }
void fail_3() { check(false, "fail 3"); }

constexpr nv::runner::TestEntry entry(std::string_view name, nv::runner::RunFunction run, bool ignored = false,
                                      std::optional<std::string_view> reason = std::nullopt) {
    return nv::runner::TestEntry{.name = name, .ignored = ignored, .ignore_reason = reason,
                                 .source_file = "selftest/runner/synthetic_suite.cpp", .start_line = 1,
                                 .start_col = 1, .end_line = 1, .end_col = 1, .expected_failure = {},
                                 .compile_fail = false, .no_run = false,
                                 .kind = nv::runner::TestKind::integration, .run = run};
}

constexpr nv::runner::TestEntry registry[] = {
    entry("alpha_passes", alpha_passes),
    entry("beta_fails", beta_fails),
    entry("delta_prints", delta_prints),
    entry("epsilon_runs_long", epsilon_runs_long),
    entry("eta_prints_then_fails", eta_prints_then_fails),
    entry("fail_0", fail_0),
    entry("fail_1", fail_1),
    entry("fail_2", fail_2),
    entry("fail_3", fail_3),
    entry("gamma_prints", gamma_prints),
    entry("iota_throws", iota_throws),
    entry("theta_ignored", theta_ignored, true, "not today"),
    entry("zeta_is_slow", zeta_is_slow),
};

}  // namespace

int main(int argc, char** argv) {
    nv::runner::ExecutionSettings settings;
    settings.long_running_after = milliseconds(NV_NOTICE_MS);
    return nv::runner::entry_point(registry, {}, argc, argv, settings);
}
