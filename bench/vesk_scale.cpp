// Our vesk at scale: whether what it does for one message or one perch costs
// the same in a large inbox or veskery as in a small one. Each row compares
// the cost per item at a large size with the cost per item at a small one,
// measured in the same run, so a cost that grows with the size (a lookup
// that scans, a listing per message) shows as a ratio above 1 whatever the
// machine's speed:
//   - poll --once of N waiting messages, per message: the time beyond a poll
//     of one message (its start, its watch, its record: the same for any N),
//     divided by N - 1;
//   - deliver into an inbox of N waiting messages: one message each, calls
//     alternating between the two sizes;
//   - deliver into one perch of a veskery of P perches, the same way;
//   - list --all of P perches, per perch beyond a list of one perch.
// The homes are filled directly (the files our vesk writes, without a flush
// for each), since filling them through vesk would take most of the run.
#include "bench/measure.hpp"

#include "harness/command.hpp"
#include "platform/durable_file.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"
#include "vesk/atomic_file.hpp"
#include "vesk/message.hpp"
#include "vesk/perch_record.hpp"
#include "vesk/timestamp.hpp"
#include "vesk/veskery.hpp"

#include "common/home_environment.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace nv::bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* target_perch = "bench";
// Per-item cost at the large size may be at most this many times the cost
// at the small size.
constexpr double allowed_growth = 1.5;

// A home of its own, removed afterwards.
class VeskHome {
public:
    VeskHome() : dir_(platform::TempDir::create("nv_bench_vesk-")), veskery_(common::plim_folder(dir_.path())) {}

    harness::Command vesk(const Programs& programs) const {
        harness::Command command(programs.vesk);
        command.point_at_home(dir_.path());
        return command;
    }

    // A perch as `vesk setup` leaves it.
    void add_perch(const std::string& id) const {
        fs::create_directories(veskery_.inbox(id));
        fs::create_directories(veskery_.received(id));
        std::ofstream(veskery_.ready_marker(id), std::ios::binary);
        std::ofstream(veskery_.record_file(id), std::ios::binary)
            << vesk::to_json(vesk::new_perch_record(id, platform::current_process_id(), ""));
    }

    // `count` messages waiting in the target perch, as `vesk deliver` leaves
    // them; then its inbox flushed once, so that the writes' flush to disk
    // is not left to the first command that flushes anything.
    void add_messages(int count) const {
        const fs::path inbox = veskery_.inbox(target_perch);
        const std::string sent = vesk::rfc3339_utc_now();
        for (int i = 0; i < count; ++i) {
            const vesk::Message message{"sender" + std::to_string(i % 7), sent, false,
                                        "message " + std::to_string(i) + "\n"};
            std::ofstream(inbox / (vesk::time_ordered_unique_name() + ".msg"), std::ios::binary)
                << vesk::to_json(message);
        }
        platform::sync_folder(inbox);
    }

private:
    platform::TempDir dir_;
    vesk::Veskery veskery_;
};

// How long `command` ran; throws when it failed or printed fewer than
// `lines_expected` lines that contain `marker` on standard output.
double timed(const harness::Command& command, std::string_view marker, std::size_t lines_expected) {
    const auto start = Clock::now();
    const harness::Outcome outcome = harness::run_to_completion(command);
    const double seconds = seconds_between(start, Clock::now());
    if (outcome.exit_code() != 0)
        throw std::runtime_error("vesk " + command.args.front() + " failed: " + outcome.stderr_text());
    const std::string out = outcome.stdout_text();
    std::size_t lines = 0;
    for (std::size_t at = out.find(marker); !marker.empty() && at != std::string::npos;
         at = out.find(marker, at + marker.size()))
        ++lines;
    if (lines < lines_expected)
        throw std::runtime_error("vesk " + command.args.front() + " printed " + std::to_string(lines) + " of " +
                                 std::to_string(lines_expected) + " items");
    return seconds;
}

// One poll --once of `count` messages waiting, in a fresh home.
double poll_of(const Programs& programs, int count) {
    const VeskHome home;
    home.add_perch(target_perch);
    home.add_messages(count);
    return timed(home.vesk(programs).arg("poll").arg(target_perch).arg("--once"), "__REPLY_TO__:",
                 static_cast<std::size_t>(count));
}

double deliver_into(const Programs& programs, const VeskHome& home) {
    return timed(home.vesk(programs).arg("deliver").arg(target_perch).arg("benchsender").stdin_bytes("ping\n"), "",
                 0);
}

// A veskery of `count` perches, the target one of them.
void fill_veskery(const VeskHome& home, int count) {
    home.add_perch(target_perch);
    for (int i = 1; i < count; ++i) home.add_perch("perch" + std::to_string(i));
}

std::string count_text(int count) {
    std::string digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// The ratio's median and its spread over rounds (or blocks).
std::string ratio_detail(const std::vector<double>& ratios) {
    return "ratio median " + format_ratio(median(ratios)) + ", spread " + spread(ratios, format_ratio);
}

// Per-item costs over rounds: each round times one item, `small` and
// `large` items (`run(count)` gives the seconds), and counts what the
// small and the large run took beyond the run of one, per item beyond it.
// The run of one and the small run are cheap but their flushes are as slow
// as the large run's, and swing as much: each is the median of `repeats`
// runs in the round, so that one flush that waited for another program's
// moves neither. The row's ratio is the median of the rounds'.
struct PerItem {
    std::vector<double> large, small, ratios, one;
    int repeats = 0;
};

template <typename Run>
PerItem per_item_over_rounds(int rounds, int repeats, int small, int large, Run run) {
    PerItem costs;
    costs.repeats = repeats;
    const auto median_of_runs = [&](int count) {
        std::vector<double> seconds;
        for (int i = 0; i < repeats; ++i) seconds.push_back(run(count));
        return median(seconds);
    };
    for (int round = 0; round < rounds; ++round) {
        const double one = median_of_runs(1);
        const double at_small = (median_of_runs(small) - one) / (small - 1);
        const double at_large = (run(large) - one) / (large - 1);
        costs.one.push_back(one);
        costs.small.push_back(at_small);
        costs.large.push_back(at_large);
        costs.ratios.push_back(at_large / at_small);
    }
    return costs;
}

Row growth_row(std::string measure, const PerItem& costs, std::string detail) {
    return Row{.measure = std::move(measure),
               .ours = format_seconds(median(costs.large)),
               .yardstick = format_seconds(median(costs.small)),
               .ratio = median(costs.ratios),
               .goal = Row::Goal::at_most,
               .target = allowed_growth,
               .detail = ratio_detail(costs.ratios) + " over " + std::to_string(costs.ratios.size()) +
                         " rounds (the runs of one and of the small size each the median of " +
                         std::to_string(costs.repeats) + "); " + std::move(detail)};
}

// The time a poll spends per message beyond what a poll of one costs.
Row poll_row(const Programs& programs, const Settings& settings) {
    const int large = settings.vesk_messages;
    const int small = settings.vesk_messages_small;
    const PerItem costs = per_item_over_rounds(settings.vesk_scale_rounds, settings.vesk_scale_repeats, small, large,
                                               [&](int count) { return poll_of(programs, count); });
    return growth_row("vesk poll --once per message: " + count_text(large) + " waiting / " + count_text(small), costs,
                      "per message " + spread(costs.large, format_seconds) + " at " + count_text(large) + ", " +
                          spread(costs.small, format_seconds) + " at " + count_text(small) +
                          "; a poll of one message " + spread(costs.one, format_seconds));
}

// Sends into two homes, one call each in turn. A single pair's ratio
// swings with every flush that waits for another program's, so the sends
// go in blocks: each block's ratio is that of its two medians, and the
// row's ratio is the median of the blocks', whose spread is printed.
Row alternating_sends(const Programs& programs, const Settings& settings, const VeskHome& large_home,
                      const VeskHome& small_home, std::string measure, const std::string& sizes) {
    constexpr std::size_t block = 40;
    deliver_into(programs, large_home);  // the first call of each pays for what the filling left
    deliver_into(programs, small_home);
    std::vector<double> large, small, block_ratios;
    std::vector<double> large_block, small_block;
    for (int round = 0; round < settings.vesk_send_rounds; ++round) {
        large_block.push_back(deliver_into(programs, large_home));
        small_block.push_back(deliver_into(programs, small_home));
        if (large_block.size() == block || round + 1 == settings.vesk_send_rounds) {
            block_ratios.push_back(median(large_block) / median(small_block));
            large.insert(large.end(), large_block.begin(), large_block.end());
            small.insert(small.end(), small_block.begin(), small_block.end());
            large_block.clear();
            small_block.clear();
        }
    }
    return Row{.measure = std::move(measure),
               .ours = format_seconds(median(large)),
               .yardstick = format_seconds(median(small)),
               .ratio = median(block_ratios),
               .goal = Row::Goal::at_most,
               .target = allowed_growth,
               .detail = ratio_detail(block_ratios) + " (" + std::to_string(block_ratios.size()) + " blocks of up to " +
                         std::to_string(block) + " sends each, a block's ratio that of its medians); " + sizes +
                         ": " + spread(large, format_seconds) + " / " + spread(small, format_seconds)};
}

Row deliver_inbox_row(const Programs& programs, const Settings& settings) {
    const VeskHome large_home, small_home;
    large_home.add_perch(target_perch);
    small_home.add_perch(target_perch);
    large_home.add_messages(settings.vesk_messages);
    small_home.add_messages(settings.vesk_messages_small);
    const std::string sizes = count_text(settings.vesk_messages) + " / " + count_text(settings.vesk_messages_small);
    return alternating_sends(programs, settings, large_home, small_home,
                             "vesk deliver into an inbox of " + sizes + " waiting", sizes);
}

Row deliver_perches_row(const Programs& programs, const Settings& settings) {
    const VeskHome large_home, small_home;
    fill_veskery(large_home, settings.vesk_perches);
    fill_veskery(small_home, settings.vesk_perches_small);
    const std::string sizes = count_text(settings.vesk_perches) + " / " + count_text(settings.vesk_perches_small);
    return alternating_sends(programs, settings, large_home, small_home,
                             "vesk deliver among " + sizes + " perches", sizes);
}

// The time `list --all` spends per perch beyond what a list of one costs.
Row list_row(const Programs& programs, const Settings& settings) {
    const int large = settings.vesk_perches;
    const int small = settings.vesk_perches_small;
    const VeskHome large_home, small_home, one_home;
    fill_veskery(large_home, large);
    fill_veskery(small_home, small);
    fill_veskery(one_home, 1);
    const PerItem costs = per_item_over_rounds(settings.vesk_scale_rounds, settings.vesk_scale_repeats, small, large, [&](int count) {
        const VeskHome& home = count == 1 ? one_home : count == small ? small_home : large_home;
        return timed(home.vesk(programs).arg("list").arg("--all"), "\tonline\t", static_cast<std::size_t>(count));
    });
    return growth_row("vesk list --all per perch: " + count_text(large) + " perches / " + count_text(small), costs,
                      "per perch " + spread(costs.large, format_seconds) + " / " + spread(costs.small, format_seconds) +
                          "; a list of one perch " + spread(costs.one, format_seconds));
}

}  // namespace

std::vector<Row> measure_vesk_scale(const Programs& programs, const Settings& settings) {
    return {poll_row(programs, settings), deliver_inbox_row(programs, settings),
            deliver_perches_row(programs, settings), list_row(programs, settings)};
}

}  // namespace nv::bench
