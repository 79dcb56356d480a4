// Measures how quickly a waiting `vesk poll --once` responds to a `vesk send`
// to its perch, over a number of rounds, each in a fresh temporary home.
// Every time is taken on a monotonic clock in this program, when it sees
// the event through a pipe or a wait:
//   SENT seen -> text seen:  from the sender's "SENT:" (printed right after
//                            the message file is in place) to the poll's
//                            first output: the wake itself;
//   send end  -> poll end:   from the sender's exit to the poll's exit
//                            (negative when the poll is done first);
//   send start -> poll end:  the whole trip, starting the sender included.
// Usage: vesk_wake_latency [rounds]   (default 50)
#include "vesk_home.hpp"

#include "common/deadline.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using vesk::selftest::VeskHome;

double ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

struct Round {
    double sent_to_text;
    double send_end_to_poll_end;
    double send_start_to_poll_end;
};

// When the first bytes arrive on `pipe`; the rest is drained so the writer
// never blocks.
Clock::time_point first_bytes(nv::platform::PipeEnd& pipe) {
    char buffer[256];
    std::error_code error;
    pipe.read(buffer, sizeof buffer, error);
    const auto seen = Clock::now();
    while (pipe.read(buffer, sizeof buffer, error) > 0) {
    }
    return seen;
}

bool wait_until_polling(const VeskHome& home, const nv::platform::Process& poll) {
    return nv::common::wait_until([&] { return home.polled("bench", poll.id()); }, std::chrono::seconds(20),
                                  std::chrono::milliseconds(1));
}

Round one_round() {
    VeskHome home;
    auto poll = home.spawn({"poll", "bench", "--setup", "--once"});
    poll.stdin_pipe().close();
    if (!wait_until_polling(home, poll)) throw std::runtime_error("the poll did not start");
    // Let the poll settle into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Clock::time_point text_seen;
    Clock::time_point poll_end;
    std::thread poll_watcher([&] {
        text_seen = first_bytes(poll.stdout_pipe());
        poll.wait();
        poll_end = Clock::now();
    });
    const auto send_start = Clock::now();
    auto send = home.spawn({"send", "bench", "benchmark"});
    std::error_code error;
    send.stdin_pipe().write_all("ping\n", 5, error);
    send.stdin_pipe().close();
    const auto sent_seen = first_bytes(send.stderr_pipe());
    send.wait();
    const auto send_end = Clock::now();
    poll_watcher.join();
    return {ms(text_seen - sent_seen), ms(poll_end - send_end), ms(poll_end - send_start)};
}

void report(const char* label, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    std::printf("%-24s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", label, values.front(), at(0.5),
                at(0.9), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::vector<double> wake;
    std::vector<double> after_send;
    std::vector<double> trip;
    for (int i = 0; i < rounds; ++i) {
        const Round round = one_round();
        wake.push_back(round.sent_to_text);
        after_send.push_back(round.send_end_to_poll_end);
        trip.push_back(round.send_start_to_poll_end);
    }
    std::printf("%d rounds\n", rounds);
    report("SENT seen -> text seen", wake);
    report("send end -> poll end", after_send);
    report("send start -> poll end", trip);
    return 0;
}
