// Measures how quickly a waiting `vesk poll --once` ends after a `vesk send`
// to its perch, over a number of rounds, each in a fresh temporary home.
// Reports two spans per round, on a monotonic clock:
//   send start -> poll end: the whole trip, including starting the sender;
//   send end   -> poll end: what is left after the sender has exited (the
//                 poll may even finish first: then it is negative).
// Usage: vesk_wake_latency [rounds]   (default 50)
#include "vesk_home.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using vesk::testing::VeskHome;

double ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

struct Round {
    double start_to_poll_end;
    double send_end_to_poll_end;
};

// Waits for the child in a thread of its own and notes when it ended.
Clock::time_point wait_and_note(nv::platform::Process& child) {
    child.wait();
    return Clock::now();
}

bool wait_until_polling(const VeskHome& home, const nv::platform::Process& poll) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        try {
            if (home.veskery().read_record("bench").pid == poll.id()) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

Round one_round() {
    VeskHome home;
    auto poll = home.spawn({"poll", "bench", "--setup", "--once"});
    poll.stdin_pipe().close();
    if (!wait_until_polling(home, poll)) throw std::runtime_error("poll did not start");
    // Let the poll settle into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Clock::time_point poll_end;
    std::thread poll_waiter([&] { poll_end = wait_and_note(poll); });
    const auto send_start = Clock::now();
    auto send = home.spawn({"send", "bench", "benchmark"});
    std::error_code error;
    send.stdin_pipe().write_all("ping\n", 5, error);
    send.stdin_pipe().close();
    const auto send_end = wait_and_note(send);
    poll_waiter.join();
    return {ms(poll_end - send_start), ms(poll_end - send_end)};
}

void report(const char* label, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    std::printf("%-26s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", label, values.front(), at(0.5),
                at(0.9), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::vector<double> trip;
    std::vector<double> after_send;
    for (int i = 0; i < rounds; ++i) {
        const Round round = one_round();
        trip.push_back(round.start_to_poll_end);
        after_send.push_back(round.send_end_to_poll_end);
    }
    std::printf("%d rounds\n", rounds);
    report("send start -> poll end", trip);
    report("send end -> poll end", after_send);
    return 0;
}
