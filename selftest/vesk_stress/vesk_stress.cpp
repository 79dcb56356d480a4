// vesk_stress: several senders and several polls of our vesk on one perch,
// each a process of its own, first left alone, then with senders and polls
// killed at random moments. Every message carries its own name, length and
// hash, so what the polls print can be checked against what was sent:
//   - left alone: every message reported SENT is printed exactly once;
//   - with kills: every message reported SENT is printed at least once, a
//     message printed twice was printed first by a poll that was then
//     killed, and no message comes out cut or garbled, except the very end
//     of what a killed poll had written when it died.
// It prints its figures and ends with status 0 when every check held, 1 when
// one did not, 2 on a bad command line.
//
// Usage: vesk_stress [--messages N] [--senders N] [--polls N] [--kill-every MS]
//                    [--max-body BYTES] [--seed N] [--only calm|crash] [--vesk PATH]
#include "vesk_stress_paths.hpp"

#include "common/home_environment.hpp"
#include "common/utf8_path.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nv::platform::Process;
using Clock = std::chrono::steady_clock;

constexpr std::string_view perch = "stress";
constexpr std::string_view header_word = "vesk-stress";
constexpr std::string_view reply_marker = "__REPLY_TO__:";
// How long the messages may stay on disk without one of them going out
// before the run counts as stuck.
constexpr std::chrono::seconds stuck_after{60};

struct Options {
    int messages = 1000;  // per phase
    int senders = 4;
    int polls = 3;
    int kill_every_ms = 100;  // mean pause between two kills
    std::size_t max_body = 64 * 1024;
    std::uint64_t seed = std::random_device{}();
    bool calm = true;
    bool crash = true;
    std::string vesk = VESK_BINARY;
};

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A body: "vesk-stress ID LENGTH HASH\n", then LENGTH bytes of lines of
// letters and digits (the last one ending with a line feed), which HASH
// covers. Most are short; one in eight is large, so that a poll killed while
// printing it is often caught in the middle.
std::string make_body(const std::string& id, std::mt19937_64& random, std::size_t max_body) {
    const std::size_t length = random() % 8 == 0 ? 1 + random() % max_body : 1 + random() % 300;
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string payload;
    payload.reserve(length);
    while (payload.size() + 1 < length) {
        payload += (payload.size() % 72 == 71) ? '\n' : alphabet[random() % alphabet.size()];
    }
    payload += '\n';
    return std::string(header_word) + " " + id + " " + std::to_string(payload.size()) + " " + hex(fnv1a(payload)) +
           "\n" + payload;
}

// What one poll printed, message by message.
struct ParsedOutput {
    std::vector<std::string> ids;
    std::vector<std::string> problems;
    bool cut = false;  // the output stops inside a message
};

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

ParsedOutput parse_poll_output(std::string_view out) {
    ParsedOutput parsed;
    std::size_t at = 0;
    const auto problem = [&](const std::string& what) {
        parsed.problems.push_back(what + " at byte " + std::to_string(at));
    };
    while (at < out.size()) {
        const std::size_t header_end = out.find('\n', at);
        if (header_end == std::string_view::npos) {
            parsed.cut = true;
            return parsed;
        }
        const auto words = split_words(out.substr(at, header_end - at));
        std::size_t length = 0;
        if (words.size() != 4 || words[0] != header_word ||
            std::from_chars(words[2].data(), words[2].data() + words[2].size(), length).ec != std::errc{} ||
            words[1].find(':') == std::string_view::npos) {
            problem("not a message header: \"" + std::string(out.substr(at, std::min<std::size_t>(80, header_end - at))) +
                    "\"");
            return parsed;
        }
        const std::string id(words[1]);
        const std::size_t payload_begin = header_end + 1;
        if (out.size() - payload_begin < length) {
            parsed.cut = true;
            return parsed;
        }
        const std::string_view payload = out.substr(payload_begin, length);
        if (hex(fnv1a(payload)) != words[3]) {
            problem("message " + id + " does not match its hash");
            return parsed;
        }
        const std::string reply_line = std::string(reply_marker) + id.substr(0, id.find(':')) + "\n";
        const std::string_view rest = out.substr(payload_begin + length);
        if (rest.size() < reply_line.size() && std::string_view(reply_line).starts_with(rest)) {
            parsed.cut = true;
            return parsed;
        }
        if (!rest.starts_with(reply_line)) {
            problem("message " + id + " is not followed by its reply line");
            return parsed;
        }
        parsed.ids.push_back(id);
        at = payload_begin + length + reply_line.size();
    }
    return parsed;
}

// The children running at the moment, so that one can be killed at random.
// An entry leaves the table before its owner waits for the child: a child
// that has not been waited for keeps its id, so a kill can never hit a
// stranger that was given the id later.
class LiveChildren {
public:
    enum class Kind { sender, poll };

    int add(Process& child, Kind kind) {
        std::lock_guard lock(mutex_);
        entries_[next_] = {&child, kind, false};
        return next_++;
    }

    // Takes the entry out; says whether it was killed.
    bool remove(int slot) {
        std::lock_guard lock(mutex_);
        const bool killed = entries_.at(slot).killed;
        entries_.erase(slot);
        return killed;
    }

    // Kills one child of `kind` picked at random; false when none runs.
    bool kill_one(Kind kind, std::mt19937_64& random) {
        std::lock_guard lock(mutex_);
        std::vector<Entry*> candidates;
        for (auto& [slot, entry] : entries_) {
            if (entry.kind == kind && !entry.killed) candidates.push_back(&entry);
        }
        if (candidates.empty()) return false;
        Entry& victim = *candidates[random() % candidates.size()];
        victim.killed = true;
        victim.child->kill();
        return true;
    }

private:
    struct Entry {
        Process* child;
        Kind kind;
        bool killed;
    };
    std::mutex mutex_;
    std::map<int, Entry> entries_;
    int next_ = 0;
};

// Runs `body` on a thread of the run; a system call that fails there (a
// child that cannot be started) ends the program at once with the system's
// own error code in its words, so that a reader (and cmake/wine-run.sh)
// can tell whose failure it was.
template <typename Body>
void ended_by_system_error(Body body) {
    try {
        body();
    } catch (const std::system_error& error) {
        std::cout << std::flush;
        std::cerr << "vesk_stress: " << error.what() << " (os error " << error.code().value() << ")\n"
                  << std::flush;
        std::_Exit(3);
    }
}

struct Figures {
    int attempted = 0;
    int sent = 0;
    int senders_killed = 0;
    int unreported_delivered = 0;  // a killed send whose message came through
    int printed = 0;               // distinct messages printed
    int lost = 0;                  // reported SENT, never printed
    int duplicates = 0;            // printings beyond the first
    int duplicates_after_kill = 0;
    int poll_runs = 0;
    int polls_killed = 0;
    int cut_by_kill = 0;
    int temporary_left = 0;  // unfinished writes of killed senders
    int kills = 0;
    double seconds = 0;
    std::vector<std::string> problems;
};

class Phase {
public:
    Phase(const Options& options, bool with_kills, std::uint64_t seed)
        : options_(options),
          with_kills_(with_kills),
          seed_(seed),
          home_(nv::platform::TempDir::create("nv-vesk-stress-")) {}

    Figures run() {
        const auto started = Clock::now();
        Figures figures;
        if (!run_vesk({"setup", std::string(perch)})) {
            figures.problems.push_back("vesk setup failed");
            return figures;
        }
        std::vector<std::thread> polls;
        for (int slot = 0; slot < options_.polls; ++slot)
            polls.emplace_back([this, slot] { ended_by_system_error([&] { poll_slot(slot); }); });
        std::vector<std::thread> senders;
        for (int sender = 0; sender < options_.senders; ++sender) {
            senders.emplace_back([this, sender] { ended_by_system_error([&] { send_all(sender); }); });
        }
        std::thread killer;
        if (with_kills_) killer = std::thread([this] { kill_at_random(); });

        for (auto& sender : senders) sender.join();
        const std::optional<std::size_t> stuck = wait_until_drained();
        figures.temporary_left = count_files(inbox(), true);
        kills_stop_ = true;
        if (killer.joinable()) killer.join();
        stopping_ = true;
        run_vesk({"stop", std::string(perch)});
        for (auto& poll : polls) poll.join();

        if (stuck) figures.problems.push_back(std::to_string(*stuck) + " messages never went out");
        judge(figures);
        figures.kills = kills_;
        figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return figures;
    }

private:
    struct Send {
        std::string id;
        bool reported_sent = false;
        bool killed = false;
    };

    struct PollRun {
        std::string out;
        std::string err;
        bool killed = false;
        nv::platform::ExitStatus status;
        bool ended_after_stop = false;
    };

    fs::path data_root() const { return nv::common::plim_folder(home_.path()); }
    fs::path inbox() const { return data_root() / "veskery" / perch / "inbox"; }
    fs::path claimed() const { return data_root() / "veskery" / perch / "claimed"; }

    nv::platform::StartOptions command(std::vector<std::string> args) const {
        nv::platform::StartOptions launch;
        launch.program = options_.vesk;
        launch.args = std::move(args);
        for (auto& [name, value] : nv::common::home_environment(home_.path())) launch.env.push_back({name, value});
        launch.env.push_back({"VESK_SESSION_ID", std::nullopt});
        return launch;
    }

    bool run_vesk(std::vector<std::string> args) const {
        Process child = Process::start(command(std::move(args)));
        child.stdin_pipe().close();
        std::error_code ignored;
        child.stdout_pipe().read_to_end(ignored);
        child.stderr_pipe().read_to_end(ignored);
        return child.wait().success();
    }

    void send_all(int sender) {
        std::mt19937_64 random(seed_ * 1000003u + static_cast<std::uint64_t>(sender));
        const std::string name = "s" + std::to_string(sender);
        const int count = options_.messages / options_.senders + (sender < options_.messages % options_.senders);
        for (int seq = 0; seq < count; ++seq) {
            Send send{name + ":" + std::to_string(seq)};
            const std::string body = make_body(send.id, random, options_.max_body);
            Process child = Process::start(command({"deliver", std::string(perch), name}));
            const int slot = live_.add(child, LiveChildren::Kind::sender);
            std::error_code ignored;
            // Fails with a broken pipe when the child was killed first.
            child.stdin_pipe().write_all(body.data(), body.size(), ignored);
            child.stdin_pipe().close();
            child.stdout_pipe().read_to_end(ignored);
            const std::string err = child.stderr_pipe().read_to_end(ignored);
            send.killed = live_.remove(slot);
            const auto status = child.wait();
            send.reported_sent = status.success() && err.find("SENT:" + std::string(perch)) != std::string::npos;
            if (!send.reported_sent && !send.killed) {
                std::lock_guard lock(mutex_);
                failures_.push_back("send " + send.id + " failed (" + status.describe() + "): " + err);
            }
            std::lock_guard lock(mutex_);
            sends_.push_back(std::move(send));
        }
    }

    // Keeps one poll running in this slot until the phase stops: even slots
    // run one-shot polls, odd slots polls that go on until the perch goes.
    void poll_slot(int slot) {
        while (!stopping_) {
            std::vector<std::string> args{"poll", std::string(perch)};
            if (slot % 2 == 0) args.push_back("--once");
            Process child = Process::start(command(args));
            const int live = live_.add(child, LiveChildren::Kind::poll);
            child.stdin_pipe().close();
            PollRun run;
            std::error_code ignored;
            std::thread drain_err([&] { run.err = child.stderr_pipe().read_to_end(ignored); });
            std::error_code out_error;
            run.out = child.stdout_pipe().read_to_end(out_error);
            drain_err.join();
            run.killed = live_.remove(live);
            run.status = child.wait();
            run.ended_after_stop = stopping_;
            std::lock_guard lock(mutex_);
            polls_.push_back(std::move(run));
        }
    }

    void kill_at_random() {
        std::mt19937_64 random(seed_ ^ 0x6b696c6cu);
        std::uniform_int_distribution<int> pause(0, 2 * options_.kill_every_ms);
        while (!kills_stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const auto kind = random() % 2 ? LiveChildren::Kind::poll : LiveChildren::Kind::sender;
            if (live_.kill_one(kind, random)) ++kills_;
        }
    }

    // Message files in `folder`, or unfinished writes (dot names) when
    // `temporary`.
    static int count_files(const fs::path& folder, bool temporary) {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = nv::common::utf8_of(entry.path().filename());
            if (temporary ? name.starts_with(".") : (!name.starts_with(".") && name.ends_with(".msg"))) ++count;
        }
        return count;
    }

    int messages_on_disk() const {
        int count = count_files(inbox(), false);
        std::error_code error;
        for (const auto& claim : fs::directory_iterator(claimed(), error)) count += count_files(claim.path(), false);
        return count;
    }

    // Once every sender is done, messages only ever leave the disk; when
    // none is left, every one of them has been printed. Nothing, or how many
    // were still there when no message had gone out for a long time.
    std::optional<std::size_t> wait_until_drained() const {
        int left = messages_on_disk();
        auto last_change = Clock::now();
        while (left > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int now = messages_on_disk();
            if (now != left) last_change = Clock::now();
            left = now;
            if (Clock::now() - last_change > stuck_after) return static_cast<std::size_t>(left);
        }
        return std::nullopt;
    }

    void judge(Figures& figures) {
        figures.problems.insert(figures.problems.end(), failures_.begin(), failures_.end());
        // Who printed each message: the runs, in no particular order.
        std::map<std::string, std::vector<const PollRun*>> printers;
        for (const auto& run : polls_) {
            ++figures.poll_runs;
            // Killed: the kill landed before the poll ended by itself.
            const bool killed = run.killed && !run.status.success();
            if (killed) ++figures.polls_killed;
            if (!killed && !run.status.success() && !run.ended_after_stop) {
                figures.problems.push_back("a poll failed (" + run.status.describe() + "): " + run.err);
            }
            ParsedOutput parsed = parse_poll_output(run.out);
            if (parsed.cut) {
                if (killed) {
                    ++figures.cut_by_kill;
                } else {
                    parsed.problems.push_back("output ends inside a message");
                }
            }
            for (auto& problem : parsed.problems) figures.problems.push_back("poll output: " + problem);
            for (const auto& id : parsed.ids) printers[id].push_back(&run);
        }

        std::set<std::string> attempted;
        for (const auto& send : sends_) {
            attempted.insert(send.id);
            ++figures.attempted;
            if (send.killed && !send.reported_sent) ++figures.senders_killed;
            const bool printed = printers.count(send.id) != 0;
            if (send.reported_sent) {
                ++figures.sent;
                if (!printed) {
                    ++figures.lost;
                    figures.problems.push_back("message " + send.id + " was reported SENT but never printed");
                }
            } else if (printed) {
                ++figures.unreported_delivered;
            }
        }
        for (const auto& [id, runs] : printers) {
            ++figures.printed;
            if (!attempted.count(id)) figures.problems.push_back("message " + id + " was printed but never sent");
            if (runs.size() < 2) continue;
            figures.duplicates += static_cast<int>(runs.size()) - 1;
            // Only a poll that died before letting go of a printed message
            // can cause it to be printed again: all printers but the last
            // must have been killed.
            const auto survivors = std::count_if(runs.begin(), runs.end(), [](const PollRun* run) {
                return !(run->killed && !run->status.success());
            });
            if (survivors <= 1) {
                figures.duplicates_after_kill += static_cast<int>(runs.size()) - 1;
            } else {
                figures.problems.push_back("message " + id + " was printed by " + std::to_string(survivors) +
                                           " polls that were not killed");
            }
        }
    }

    const Options& options_;
    const bool with_kills_;
    const std::uint64_t seed_;
    nv::platform::TempDir home_;
    LiveChildren live_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> kills_stop_{false};
    std::atomic<int> kills_{0};
    std::mutex mutex_;  // guards the three records below
    std::vector<Send> sends_;
    std::vector<PollRun> polls_;
    std::vector<std::string> failures_;
};

void print_figures(const char* name, const Options& options, const Figures& f) {
    std::cout << name << ": " << f.attempted << " messages from " << options.senders << " senders to "
              << options.polls << " poll slots in " << static_cast<int>(f.seconds * 10) / 10.0 << " s\n"
              << "  sent " << f.sent << ", printed " << f.printed << ", lost " << f.lost << ", duplicates "
              << f.duplicates << " (after a poll was killed: " << f.duplicates_after_kill << ")\n"
              << "  kills " << f.kills << ", poll runs " << f.poll_runs << ", polls killed " << f.polls_killed << " (output cut mid-message: "
              << f.cut_by_kill << "), senders killed " << f.senders_killed << " (delivered all the same: "
              << f.unreported_delivered << "), unfinished writes left " << f.temporary_left << "\n";
    const std::size_t shown = std::min<std::size_t>(f.problems.size(), 20);
    for (std::size_t i = 0; i < shown; ++i) std::cout << "  PROBLEM: " << f.problems[i] << "\n";
    if (f.problems.size() > shown) std::cout << "  ... and " << f.problems.size() - shown << " more problems\n";
    std::cout << std::flush;
}

template <typename Number>
bool read_number(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) return std::nullopt;
        const std::string& value = args[++i];
        bool ok = true;
        if (flag == "--messages") {
            ok = read_number(value, options.messages) && options.messages > 0;
        } else if (flag == "--senders") {
            ok = read_number(value, options.senders) && options.senders > 0;
        } else if (flag == "--polls") {
            ok = read_number(value, options.polls) && options.polls > 0;
        } else if (flag == "--kill-every") {
            ok = read_number(value, options.kill_every_ms) && options.kill_every_ms > 0;
        } else if (flag == "--max-body") {
            ok = read_number(value, options.max_body) && options.max_body > 0;
        } else if (flag == "--seed") {
            ok = read_number(value, options.seed);
        } else if (flag == "--only") {
            ok = value == "calm" || value == "crash";
            options.calm = value == "calm";
            options.crash = value == "crash";
        } else if (flag == "--vesk") {
            options.vesk = value;
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    nv::platform::init_process();
    const auto options = parse_options(nv::platform::program_arguments(argc, argv));
    if (!options) {
        std::cerr << "usage: vesk_stress [--messages N] [--senders N] [--polls N] [--kill-every MS]\n"
                     "                   [--max-body BYTES] [--seed N] [--only calm|crash] [--vesk PATH]\n";
        return 2;
    }
    std::cout << "vesk_stress: " << options->vesk << ", seed " << options->seed << "\n";
    bool all_held = true;
    if (options->calm) {
        const Figures figures = Phase(*options, false, options->seed).run();
        print_figures("calm", *options, figures);
        all_held = all_held && figures.problems.empty() && figures.duplicates == 0 &&
                   figures.sent == figures.attempted;
    }
    if (options->crash) {
        const Figures figures = Phase(*options, true, options->seed + 1).run();
        print_figures("crash", *options, figures);
        all_held = all_held && figures.problems.empty();
    }
    std::cout << (all_held ? "every check held\n" : "FAILED\n");
    return all_held ? 0 : 1;
}
