// Waiting with a deadline for what has no event to wait on: another
// process's files, a child's end asked without blocking, a flag another
// thread sets. There are two orders, each its own short loop below:
// - ask_until (and wait_until): ask, then read the clock. The first question
//   is always asked, also past the deadline, and no pause is taken once the
//   deadline has passed. For an attempt that has to be made in any case.
// - look_until: read the clock, then look. Past the deadline there is no
//   look at all, and every look that found nothing is followed by its pause.
//   For a test's window, whose steps are written in that order.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace nv::common {

using WaitClock = std::chrono::steady_clock;

// The moment on the monotonic clock at which a wait gives up.
class Deadline {
public:
    explicit constexpr Deadline(WaitClock::time_point at) : at_(at) {}
    // `span` from now.
    static Deadline in(WaitClock::duration span) { return Deadline(WaitClock::now() + span); }

    constexpr WaitClock::time_point at() const { return at_; }
    bool passed() const { return WaitClock::now() >= at_; }

private:
    WaitClock::time_point at_;
};

// The pauses between two questions: `first`, then each twice the one before,
// never longer than `longest`. With one duration, a steady pace.
class Pace {
public:
    explicit constexpr Pace(WaitClock::duration steady) : next_(steady), longest_(steady) {}
    constexpr Pace(WaitClock::duration first, WaitClock::duration longest) : next_(first), longest_(longest) {}

    // The next pause, which is then behind us.
    WaitClock::duration next() {
        const WaitClock::duration now = next_;
        next_ = std::min(next_ * 2, longest_);
        return now;
    }
    void pause() { std::this_thread::sleep_for(next()); }

private:
    WaitClock::duration next_;
    WaitClock::duration longest_;
};

// Asks `ask` at once and then after every pause of `pace`, until `settled`
// accepts its answer or the deadline has passed; returns the last answer.
// It is always asked at least once, also past the deadline (an attempt that
// has to be made in any case); the clock is read after each answer that has
// not settled, so once the deadline has passed there is no further pause and
// no further question.
template <class Ask, class Settled>
auto ask_until(Ask&& ask, Settled&& settled, Deadline deadline, Pace pace) {
    for (;;) {
        auto answer = ask();
        if (settled(answer) || deadline.passed()) return answer;
        pace.pause();
    }
}

// ask_until for a yes-or-no question: true as soon as `done` answers true,
// false when it still answers false once `limit` has passed since the call.
template <class Done>
bool wait_until(Done&& done, WaitClock::duration limit, WaitClock::duration step) {
    return ask_until(done, [](bool yes) { return yes; }, Deadline::in(limit), Pace(step));
}

// Reads the clock; past the deadline, stops without a look; otherwise looks,
// and when the look found nothing, pauses and reads the clock again. `look`
// answers with something optional; the first answer that holds a value comes
// back, and an empty one when the deadline passes first.
template <class Look>
auto look_until(Look&& look, Deadline deadline, Pace pace) {
    for (;;) {
        if (deadline.passed()) return decltype(look())();
        auto seen = look();
        if (seen.has_value()) return seen;
        pace.pause();
    }
}

}  // namespace nv::common
