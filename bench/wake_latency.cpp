// How promptly our vesk wakes a waiting `poll --once`: the time from the end
// of a normal `send` (its exit seen by us) to the end of the poll (its exit
// seen by a thread blocked on it). The poll has everything it prints done by
// then, so this is the delay a user of `poll` sees. The yardstick is the
// 10 ms the poll may take at most.
#include "bench/measure.hpp"

#include "common/deadline.hpp"
#include "harness/command.hpp"
#include "harness/home_path.hpp"
#include "harness/poll_child.hpp"
#include "platform/tempdir.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace nv::bench {

namespace {

using std::chrono::milliseconds;

constexpr double allowed_seconds = 0.010;

harness::Command vesk_in(const Programs& programs, const harness::HomePath& home) {
    harness::Command command(programs.vesk);
    command.point_at_home(home);
    return command;
}

// Waits until the poll has set up its perch, then gives it time to settle
// into its wait, as a caller that sends "later" would.
void wait_until_polling(const harness::HomePath& home) {
    if (!common::wait_until([&] { return home.join(".plim/veskery/bench/ready").exists(); }, std::chrono::seconds(20),
                            milliseconds(1)))
        throw std::runtime_error("the poll did not set up its perch within 20 s");
    std::this_thread::sleep_for(milliseconds(100));
}

double one_round(const Programs& programs) {
    platform::TempDir dir = platform::TempDir::create("nv_bench_wake-");
    const harness::HomePath home(dir.path());
    platform::Process poll = harness::spawn_poll_child(programs.vesk, home, {"poll", "bench", "--setup", "--once"});

    Clock::time_point poll_end;
    harness::Outcome polled;
    std::thread waiter([&] {
        polled = harness::wait_with_output(poll);
        poll_end = Clock::now();
    });
    Clock::time_point send_end;
    harness::Outcome sent;
    try {
        wait_until_polling(home);
        sent = harness::run_to_completion(
            vesk_in(programs, home).arg("send").arg("bench").arg("benchmark").stdin_bytes("ping\n"));
        send_end = Clock::now();
    } catch (...) {
        poll.kill();
        waiter.join();
        throw;
    }
    if (sent.exit_code() != 0) poll.kill();
    waiter.join();
    if (sent.exit_code() != 0) throw std::runtime_error("vesk send failed: " + sent.stderr_text());
    if (!polled.status.success() || polled.stdout_text().find("ping") == std::string::npos)
        throw std::runtime_error("the poll did not deliver the message: " + polled.status.describe());
    return seconds_between(send_end, poll_end);
}

}  // namespace

Row measure_wake_latency(const Programs& programs, const Settings& settings) {
    std::vector<double> latencies;
    for (int round = 0; round < settings.wake_rounds; ++round) latencies.push_back(one_round(programs));
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double p90 = sorted[static_cast<std::size_t>(0.9 * static_cast<double>(sorted.size() - 1))];
    const double typical = median(latencies);
    return Row{.measure = "vesk wake: send end -> poll --once end",
               .ours = format_seconds(typical),
               .yardstick = format_seconds(allowed_seconds),
               .ratio = typical / allowed_seconds,
               .goal = Row::Goal::at_most,
               .target = 1.0,
               .detail = std::to_string(settings.wake_rounds) + " rounds, " + spread(latencies, format_seconds) +
                         ", 90th percentile " + format_seconds(p90) +
                         " (negative: the poll had ended before the sender's exit was seen)"};
}

}  // namespace nv::bench
