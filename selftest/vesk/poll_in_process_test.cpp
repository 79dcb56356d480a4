// poll run in-process: what it prints, what it removes and keeps, and how it
// ends. A poll that has to wait runs on a thread of its own; the test waits
// until the perch record shows the poll in charge before it acts.
#include "vesk/cli.hpp"
#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"
#include "vesk/perch_record.hpp"

#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include "vesk_home.hpp"

#include "common/deadline.hpp"

#include <fstream>
#include <future>
#include <sstream>
#include <gtest/gtest.h>
#include <thread>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::CommandResult;
using selftest::VeskHome;

// Generous: only a broken poll ever comes near it.
constexpr std::chrono::seconds hang_guard{20};

class PollInProcess : public ::testing::Test {
protected:
    std::future<CommandResult> start_poll(std::vector<std::string> args) {
        return std::async(std::launch::async, [this, args] { return home.run(args); });
    }

    // True once the poll has taken over the perch, i.e. it is watching.
    bool wait_until_polling(const std::string& id) {
        return nv::common::wait_until([&] { return home.polled(id); }, hang_guard, std::chrono::milliseconds(2));
    }

    // The poll's result; stops its perch first if it has not ended by
    // itself within the guard, so that a broken poll cannot hang the run.
    CommandResult finish(std::future<CommandResult>& poll, const std::string& id, bool* ended_by_itself) {
        *ended_by_itself = poll.wait_for(hang_guard) == std::future_status::ready;
        if (!*ended_by_itself) home.run({"stop", id});
        return poll.get();
    }

    VeskHome home;
};

TEST_F(PollInProcess, WaitingMessagesGoOutAtOnceOldestFirstDeferredIncluded) {
    ASSERT_EQ(home.run({"setup", "spooltest"}).code, 0);
    ASSERT_EQ(home.run({"send", "spooltest", "early", "--deferred"}, "DEFERRED_NOTICE\n").code, 0);
    ASSERT_EQ(home.run({"deliver", "spooltest", "sender2"}, "spooled message\n").code, 0);
    ASSERT_EQ(home.run({"deliver", "spooltest", "sender3"}, "no newline").code, 0);

    const auto result = home.run({"poll", "spooltest", "--once"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "DEFERRED_NOTICE\n__REPLY_TO__:early\n"
              "spooled message\n__REPLY_TO__:sender2\n"
              "no newline\n__REPLY_TO__:sender3\n");
    EXPECT_FALSE(result.read_stdin);
    EXPECT_TRUE(VeskHome::file_names(home.perch("spooltest") / "inbox").empty());
    EXPECT_EQ(last_received(home.perch("spooltest") / "received", "sender2")->body, "spooled message\n");
}

TEST_F(PollInProcess, WhatAPollThatDiedWasHoldingGoesOutWithTheNextPoll) {
    ASSERT_EQ(home.run({"setup", "heir"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "heir", "sender"}, "held by the dead\n").code, 0);
    // The way a poll killed between taking and printing leaves it.
    const fs::path perch = home.perch("heir");
    const fs::path dead_claim = perch / "claimed" / (std::to_string(selftest::dead_pid) + "-1-x");
    fs::create_directories(dead_claim);
    const auto names = VeskHome::file_names(perch / "inbox");
    ASSERT_EQ(names.size(), 1u);
    fs::rename(perch / "inbox" / names[0], dead_claim / names[0]);

    const auto result = home.run({"poll", "heir", "--once"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "held by the dead\n__REPLY_TO__:sender\n");
    EXPECT_TRUE(VeskHome::file_names(perch / "inbox").empty());
    EXPECT_TRUE(VeskHome::file_names(perch / "claimed").empty());
}

TEST_F(PollInProcess, AMessageThatCouldNotBePrintedStaysInTheInbox) {
    ASSERT_EQ(home.run({"setup", "mute"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "mute", "sender"}, "unheard\n").code, 0);
    const auto names_before = VeskHome::file_names(home.perch("mute") / "inbox");

    std::ostringstream broken_out;
    broken_out.setstate(std::ios::badbit);
    std::ostringstream err;
    const auto env = home.env();
    CommandIo io{[] { return std::string(); }, broken_out, err,
                 [env](std::string_view name) -> std::optional<std::string> {
                     const auto found = env.find(std::string(name));
                     if (found == env.end()) return std::nullopt;
                     return found->second;
                 }};
    EXPECT_EQ(run_vesk({"poll", "mute", "--once"}, io), 1);
    EXPECT_NE(err.str().find("the messages stay in the inbox"), std::string::npos) << err.str();
    EXPECT_EQ(VeskHome::file_names(home.perch("mute") / "inbox"), names_before);
    EXPECT_TRUE(VeskHome::file_names(home.perch("mute") / "claimed").empty());

    const auto next = home.run({"poll", "mute", "--once"});
    EXPECT_EQ(next.out, "unheard\n__REPLY_TO__:sender\n");
}

TEST_F(PollInProcess, APerchMustExistUnlessAskedToSetItUp) {
    const auto result = home.run({"poll", "nobody", "--once"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_PERCH:nobody"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("nobody")));
}

TEST_F(PollInProcess, AWaitingPollWakesForAMessageAndGivesThePerchBack) {
    auto poll = start_poll({"poll", "p2ptest", "--setup", "--once"});
    ASSERT_TRUE(wait_until_polling("p2ptest"));
    const PerchRecord while_polling = home.veskery().read_record("p2ptest");
    EXPECT_EQ(while_polling.pid, nv::platform::current_process_id());

    const auto sent = home.run({"deliver", "p2ptest", "sender"}, "hello via tcp\n");
    EXPECT_NE(sent.err.find("SENT:p2ptest"), std::string::npos) << sent.err;
    bool ended_by_itself = false;
    const auto result = finish(poll, "p2ptest", &ended_by_itself);
    EXPECT_TRUE(ended_by_itself);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("READY:p2ptest"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "hello via tcp\n__REPLY_TO__:sender\n");

    // The perch's owner from before the poll is back in its record.
    const PerchRecord after = home.veskery().read_record("p2ptest");
    EXPECT_NE(after.pid, nv::platform::current_process_id());
    EXPECT_EQ(after.mode, "listen");
}

// What a poll that ends for a message leaves as the perch's record, by what
// happened to the record while it waited: the record from before the poll
// when nobody touched it; the change and the old owner when something else
// about the perch changed; the newcomer's record when another took over.
// Never a file of the poll's own beside it.
struct HandBackCase {
    const char* label;
    bool session_changed;  // the record gets another session meanwhile
    bool taken_over;       // another process takes the perch over meanwhile

    friend void PrintTo(const HandBackCase& c, std::ostream* out) { *out << c.label; }
};

class PollHandBack : public PollInProcess, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(PollHandBack, LeavesTheRecordByWhatHappenedMeanwhile) {
    const HandBackCase& c = GetParam();
    home.seed_perch("back", selftest::record_json("back", 424242, "before", "listener"));
    const std::string before = to_json(home.veskery().read_record("back"));
    auto poll = start_poll({"poll", "back", "--once"});
    ASSERT_TRUE(wait_until_polling("back"));

    PerchRecord expected = home.veskery().read_record("back");
    if (c.session_changed) {
        PerchRecord changed = expected;
        changed.session_id = "changed";
        home.veskery().write_record(changed);
        expected = changed;
        expected.pid = 424242;
        expected.mode = "listen";
    }
    if (c.taken_over) {
        PerchRecord newcomer = home.veskery().read_record("back");
        newcomer.pid = 434343;
        home.veskery().write_record(newcomer);
        expected = newcomer;
    }
    ASSERT_EQ(home.run({"deliver", "back", "sender"}, "hi\n").code, 0);
    bool ended_by_itself = false;
    const auto result = finish(poll, "back", &ended_by_itself);
    EXPECT_TRUE(ended_by_itself);
    EXPECT_EQ(result.out, "hi\n__REPLY_TO__:sender\n") << result.err;

    const std::string after = to_json(home.veskery().read_record("back"));
    EXPECT_EQ(after, c.session_changed || c.taken_over ? to_json(expected) : before);
    for (const auto& name : VeskHome::file_names(home.perch("back")))
        EXPECT_FALSE(is_temporary_name(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PollHandBack,
                         ::testing::Values(HandBackCase{"Untouched", false, false},
                                           HandBackCase{"SessionChanged", true, false},
                                           HandBackCase{"TakenOver", false, true}),
                         [](const ::testing::TestParamInfo<HandBackCase>& info) {
                             return std::string(info.param.label);
                         });

// A poll killed while it waited leaves the record it would have given back
// as an unfinished write beside the record; the next poll removes it, and
// leaves those of writers that still run.
TEST_F(PollInProcess, APollRemovesWhatKilledPollsLeftBesideTheRecord) {
    ASSERT_EQ(home.run({"setup", "left"}).code, 0);
    const long long pid = nv::platform::current_process_id();
    const unsigned long long start = nv::platform::process_start_time(pid).value();
    // Our process id with another start: an earlier process that had our id.
    const std::string ours = ".info.json." + std::to_string(pid) + "-";
    const std::string ended = ours + std::to_string(start - 1) + "-00000000000000aa.tmp";
    const std::string running = ours + std::to_string(start) + "-00000000000000bb.tmp";
    for (const auto& name : {ended, running}) std::ofstream(home.perch("left") / name) << "{";

    auto poll = start_poll({"poll", "left", "--once"});
    ASSERT_TRUE(wait_until_polling("left"));
    ASSERT_EQ(home.run({"deliver", "left", "sender"}, "hi\n").code, 0);
    bool ended_by_itself = false;
    finish(poll, "left", &ended_by_itself);
    EXPECT_TRUE(ended_by_itself);

    std::vector<std::string> temporary;
    for (const auto& name : VeskHome::file_names(home.perch("left")))
        if (is_temporary_name(name)) temporary.push_back(name);
    EXPECT_EQ(temporary, std::vector<std::string>{running});
}

TEST_F(PollInProcess, RemovingThePerchEndsAWaitingPollAndKeepsDeferredMessagesUnshown) {
    ASSERT_EQ(home.run({"setup", "parent"}).code, 0);
    auto poll = start_poll({"poll", "parent"});
    ASSERT_TRUE(wait_until_polling("parent"));
    ASSERT_EQ(home.run({"send", "parent", "notifier", "--deferred"}, "DEFERRED_NOTICE\n").code, 0);
    ASSERT_EQ(home.run({"stop", "parent"}).code, 0);

    bool ended_by_itself = false;
    const auto result = finish(poll, "parent", &ended_by_itself);
    EXPECT_TRUE(ended_by_itself);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("was removed"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("parent")));
}

// A stop may come at any moment of a poll's start: before the poll finds the
// perch (no perch to poll), or while it takes the perch over or waits (the
// poll ends as removed). Never a failure to take the perch over.
TEST_F(PollInProcess, StoppingAPerchWhileItsPollStartsEndsThePollEitherWay) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(home.run({"setup", "parent"}).code, 0);
        auto poll = start_poll({"poll", "parent"});
        // Spread the stop over the poll's start.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
        ASSERT_EQ(home.run({"stop", "parent"}).code, 0);
        bool ended_by_itself = false;
        const auto result = finish(poll, "parent", &ended_by_itself);
        ASSERT_TRUE(ended_by_itself);
        if (result.code == 1) {
            ASSERT_NE(result.err.find("NO_PERCH:parent"), std::string::npos) << result.err;
        } else {
            ASSERT_EQ(result.code, 0) << result.err;
            ASSERT_NE(result.err.find("perch 'parent' was removed; poll ends"), std::string::npos) << result.err;
        }
        ASSERT_FALSE(fs::exists(home.perch("parent")));
    }
}

TEST_F(PollInProcess, AnUnreadableMessageIsReportedAndLeftWhileOthersGoOut) {
    ASSERT_EQ(home.run({"setup", "picky"}).code, 0);
    std::ofstream(home.perch("picky") / "inbox" / "00000000000000000001-bad.msg") << "{\"sender\":";
    ASSERT_EQ(home.run({"deliver", "picky", "good"}, "fine\n").code, 0);

    const auto result = home.run({"poll", "picky", "--once"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "fine\n__REPLY_TO__:good\n");
    EXPECT_NE(result.err.find("00000000000000000001-bad.msg"), std::string::npos) << result.err;
    EXPECT_EQ(VeskHome::file_names(home.perch("picky") / "inbox"),
              std::vector<std::string>{"00000000000000000001-bad.msg"});
}

TEST_F(PollInProcess, APerchThatKeepsNoInboxIsReportedAsDamaged) {
    ASSERT_EQ(home.run({"setup", "hollow"}).code, 0);
    fs::remove(home.perch("hollow") / "inbox");
    const auto result = home.run({"poll", "hollow", "--once"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("vesk reboot hollow"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("hollow") / "inbox"));
}

TEST_F(PollInProcess, APollThatCannotReadThePerchRecordSaysHowToRepairIt) {
    home.seed_perch("damaged", "not json");
    const auto result = home.run({"poll", "damaged", "--once"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("vesk reboot damaged"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vesk
