// Files on disk: atomic writes, the inbox spool, the claims by which each
// message goes to one poll only, and the per-sender record of the last
// message received.
#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"

#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include "vesk_home.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using nv::common::utf8_of;
using selftest::VeskHome;

class Mailbox : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(inbox); }

    VeskHome home;
    fs::path inbox = home.path() / "inbox";
};

TEST_F(Mailbox, AtomicWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    const fs::path file = inbox / "record.json";
    write_file_atomically(file, "first");
    write_file_atomically(file, "second, longer");
    EXPECT_EQ(read_whole_file(file), "second, longer");
    EXPECT_EQ(VeskHome::file_names(inbox), std::vector<std::string>{"record.json"});
}

// A replacement written ahead: invisible to readers of the target until it
// is put in place, and gone without a trace when it never is.
TEST_F(Mailbox, APreparedReplacementTakesEffectOnlyWhenPutInPlace) {
    const fs::path file = inbox / "record.json";
    write_file_atomically(file, "old");
    {
        PreparedReplacement replacement(file, "new, longer");
        EXPECT_EQ(read_whole_file(file), "old");
        const auto names = VeskHome::file_names(inbox);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(is_temporary_name(names[0])) << names[0];
        EXPECT_FALSE(replacement.put_in_place());
        EXPECT_EQ(read_whole_file(file), "new, longer");
    }
    EXPECT_EQ(read_whole_file(file), "new, longer");
    EXPECT_EQ(VeskHome::file_names(inbox), std::vector<std::string>{"record.json"});

    { PreparedReplacement dropped(file, "never in place"); }
    EXPECT_EQ(read_whole_file(file), "new, longer");
    EXPECT_EQ(VeskHome::file_names(inbox), std::vector<std::string>{"record.json"});
}

TEST_F(Mailbox, AtomicWriteIntoAMissingFolderFailsAndCreatesNothing) {
    EXPECT_THROW(write_file_atomically(inbox / "gone" / "x.json", "data"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(inbox / "gone"));
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
}

// A sender killed mid-write leaves its hidden temporary file; the next look
// at the inbox removes it once its writer (named by process id and start
// time) has ended, and leaves every other one alone.
TEST_F(Mailbox, ReadingTheInboxRemovesUnfinishedWritesWhoseWriterHasEnded) {
    const long long pid = nv::platform::current_process_id();
    const unsigned long long start = nv::platform::process_start_time(pid).value();
    const std::string ours = std::to_string(pid) + "-" + std::to_string(start);
    // Our process id with another start: an earlier process that had our id.
    const std::string ended = std::to_string(pid) + "-" + std::to_string(start - 1);
    const std::vector<std::string> stay = {
        ".00000000000000000001-00000000000000aa.msg.json." + ours + "-1234567890abcdef.tmp",  // still writing
        ".00000000000000000002-00000000000000bb.msg.json.1234567890abcdef.tmp",  // no writer named
        ".00000000000000000003-00000000000000cc.msg.json." + std::to_string(pid) + "-0-1234567890abcdef.tmp",
    };
    const std::string gone = ".00000000000000000004-00000000000000dd.msg.json." + ended + "-1234567890abcdef.tmp";
    for (const auto& name : stay) std::ofstream(inbox / name) << "{";
    std::ofstream(inbox / gone) << "{";

    const InboxContents contents = read_inbox(inbox);
    EXPECT_TRUE(contents.messages.empty());
    std::vector<std::string> expected = stay;
    std::ranges::sort(expected);
    EXPECT_EQ(VeskHome::file_names(inbox), expected);
}

TEST_F(Mailbox, ReadingAMissingFileSaysItIsMissing) {
    try {
        read_whole_file(inbox / "absent");
        FAIL() << "read a missing file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST_F(Mailbox, UniqueNamesDifferAndSortInCreationOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back(time_ordered_unique_name());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST_F(Mailbox, SpooledMessagesComeBackOldestFirstWithEveryField) {
    spool_message(inbox, {"first", "t1", false, "one\n"});
    spool_message(inbox, {"second", "t2", true, "two"});
    spool_message(inbox, {"third", "t3", false, ""});
    const InboxContents contents = read_inbox(inbox);
    ASSERT_EQ(contents.messages.size(), 3u);
    EXPECT_EQ(contents.messages[0].message.sender, "first");
    EXPECT_EQ(contents.messages[0].message.body, "one\n");
    EXPECT_EQ(contents.messages[1].message.sender, "second");
    EXPECT_TRUE(contents.messages[1].message.deferred);
    EXPECT_EQ(contents.messages[2].message.sender, "third");
    EXPECT_EQ(contents.messages[2].message.body, "");
    EXPECT_TRUE(contents.unreadable.empty());
}

TEST_F(Mailbox, EachMessageIsOneFinishedFile) {
    const fs::path file = spool_message(inbox, {"s", "t", false, "body"});
    EXPECT_EQ(file.parent_path(), inbox);
    EXPECT_EQ(file.extension(), ".msg");
    EXPECT_EQ(VeskHome::file_names(inbox), std::vector<std::string>{utf8_of(file.filename())});
    EXPECT_EQ(message_from_json(read_whole_file(file)).body, "body");
}

TEST_F(Mailbox, OnlyDeferredMessagesDoNotWake) {
    spool_message(inbox, {"s", "t", true, "later"});
    EXPECT_FALSE(read_inbox(inbox).has_waking_message());
    spool_message(inbox, {"s", "t", false, "now"});
    EXPECT_TRUE(read_inbox(inbox).has_waking_message());
}

TEST_F(Mailbox, UnfinishedWritesAndOtherFilesAreNotMessages) {
    std::ofstream(inbox / ".00000000000000000001-abc.msg.1234.tmp") << "{half";
    std::ofstream(inbox / "notes.txt") << "not a message";
    EXPECT_TRUE(read_inbox(inbox).messages.empty());
    EXPECT_TRUE(read_inbox(inbox).unreadable.empty());
}

TEST_F(Mailbox, AnUnreadableMessageIsReportedAndLeftInPlace) {
    std::ofstream(inbox / "00000000000000000001-bad.msg") << "{not json";
    spool_message(inbox, {"s", "t", false, "fine"});
    const InboxContents contents = read_inbox(inbox);
    ASSERT_EQ(contents.unreadable.size(), 1u);
    EXPECT_EQ(contents.unreadable[0].file.filename(), "00000000000000000001-bad.msg");
    EXPECT_FALSE(contents.unreadable[0].problem.empty());
    ASSERT_EQ(contents.messages.size(), 1u);
    EXPECT_TRUE(fs::exists(inbox / "00000000000000000001-bad.msg"));
}

TEST_F(Mailbox, KeepsTheLastMessageOfEachSender) {
    const fs::path received = home.path() / "received";
    fs::create_directories(received);
    EXPECT_EQ(last_received(received, "alice"), std::nullopt);
    remember_received(received, {"alice", "t1", false, "first"});
    remember_received(received, {"bob", "t2", false, "other"});
    remember_received(received, {"alice", "t3", false, "second"});
    EXPECT_EQ(last_received(received, "alice")->body, "second");
    EXPECT_EQ(last_received(received, "bob")->body, "other");
}

TEST_F(Mailbox, RememberingNeverBringsBackARemovedPerchFolder) {
    const fs::path perch = home.path() / "stopped-perch";
    EXPECT_THROW(remember_received(perch / "received", {"alice", "t", false, "x"}), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(perch));
}

// Claims: a perch folder by hand, its inbox and claimed folder.
class Claims : public Mailbox {
protected:
    static std::vector<std::string> bodies(const std::vector<SpooledMessage>& messages) {
        std::vector<std::string> result;
        for (const auto& spooled : messages) result.push_back(spooled.message.body);
        return result;
    }

    // A claim folder as a poll of process `pid` that started at `start`
    // would have left it, holding one message with `body`; returns the
    // message's name.
    std::string seed_claim(const std::string& folder_name, const std::string& body) {
        fs::create_directories(claimed / folder_name);
        const fs::path spooled = spool_message(inbox, {"s", "t", false, body});
        fs::rename(spooled, claimed / folder_name / spooled.filename());
        return utf8_of(spooled.filename());
    }

    static std::string claim_name(long long pid, unsigned long long start) {
        return std::to_string(pid) + "-" + std::to_string(start) + "-00000000000000000001-0000000000000000";
    }

    fs::path claimed = home.path() / "claimed";
};

TEST_F(Claims, TwoPollsWithTheSameListingNeverTakeTheSameMessage) {
    spool_message(inbox, {"a", "t1", false, "one"});
    spool_message(inbox, {"b", "t2", false, "two"});
    // Both polls looked at the inbox before either took anything.
    const InboxContents seen_by_both = read_inbox(inbox);
    InboxClaim first(inbox, claimed);
    InboxClaim second(inbox, claimed);
    EXPECT_EQ(bodies(first.take(seen_by_both)), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(second.take(seen_by_both).empty());
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
}

TEST_F(Claims, DeferredMessagesAreTakenOnlyAlongWithAWakingOneAndOldestFirst) {
    spool_message(inbox, {"s", "t1", true, "later"});
    InboxClaim claim(inbox, claimed);
    EXPECT_TRUE(claim.take(read_inbox(inbox)).empty());
    EXPECT_EQ(VeskHome::file_names(inbox).size(), 1u);

    spool_message(inbox, {"s", "t2", false, "now"});
    const auto taken = claim.take(read_inbox(inbox));
    EXPECT_EQ(bodies(taken), (std::vector<std::string>{"later", "now"}));
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
}

TEST_F(Claims, APollThatLostEveryWakingMessageLeavesTheDeferredOnesWaiting) {
    spool_message(inbox, {"s", "t1", true, "later"});
    const fs::path waking = spool_message(inbox, {"s", "t2", false, "now"});
    const InboxContents seen = read_inbox(inbox);
    // Another poll takes the waking message first.
    InboxClaim other(inbox, claimed);
    ASSERT_EQ(bodies(other.take(InboxContents{{seen.messages[1]}, {}})), std::vector<std::string>{"now"});

    InboxClaim late(inbox, claimed);
    EXPECT_TRUE(late.take(seen).empty());
    const InboxContents left = read_inbox(inbox);
    ASSERT_EQ(left.messages.size(), 1u);
    EXPECT_EQ(left.messages[0].message.body, "later");
    EXPECT_FALSE(fs::exists(waking));
}

TEST_F(Claims, WhatWasNotFinishedGoesBackUnderItsOldNameWhenTheClaimEnds) {
    spool_message(inbox, {"s", "t1", false, "printed"});
    spool_message(inbox, {"s", "t2", false, "not printed"});
    const auto names_before = VeskHome::file_names(inbox);
    {
        InboxClaim claim(inbox, claimed);
        const auto taken = claim.take(read_inbox(inbox));
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(VeskHome::file_names(claimed).size(), 1u);
        claim.finish(taken[0]);
    }
    EXPECT_EQ(VeskHome::file_names(inbox), std::vector<std::string>{names_before[1]});
    EXPECT_EQ(read_inbox(inbox).messages.at(0).message.body, "not printed");
    EXPECT_TRUE(VeskHome::file_names(claimed).empty());
}

TEST_F(Claims, PutBackReturnsEverythingHeldAndTheClaimCanTakeAgain) {
    spool_message(inbox, {"s", "t1", false, "one"});
    InboxClaim claim(inbox, claimed);
    ASSERT_EQ(claim.take(read_inbox(inbox)).size(), 1u);
    claim.put_back();
    EXPECT_EQ(bodies(read_inbox(inbox).messages), std::vector<std::string>{"one"});
    EXPECT_EQ(bodies(claim.take(read_inbox(inbox))), std::vector<std::string>{"one"});
}

TEST_F(Claims, OnlyTheMessagesOfAClaimantThatHasEndedComeBack) {
    const long long own_pid = nv::platform::current_process_id();
    const unsigned long long own_start = nv::platform::process_start_time(own_pid).value();
    struct Case {
        std::string folder;
        bool comes_back;
    };
    const Case cases[] = {
        {claim_name(selftest::dead_pid, 1), true},
        // The same id as a running process, but another start: the id was
        // given to a new process after the claimant ended.
        {claim_name(own_pid, own_start + 1), true},
        {claim_name(own_pid, own_start), false},
        {"not-a-claim", false},
    };
    std::vector<std::string> expected_back;
    for (const auto& c : cases) {
        const std::string name = seed_claim(c.folder, "held by " + c.folder);
        if (c.comes_back) expected_back.push_back(name);
    }
    std::sort(expected_back.begin(), expected_back.end());

    EXPECT_EQ(recover_abandoned_claims(inbox, claimed), expected_back.size());
    EXPECT_EQ(VeskHome::file_names(inbox), expected_back);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(claimed / c.folder), !c.comes_back) << c.folder;
    }
}

TEST_F(Claims, MessagesBeingHandedOutCanBeRead) {
    seed_claim(claim_name(selftest::dead_pid, 1), "first");
    seed_claim(claim_name(selftest::dead_pid, 2), "second");
    EXPECT_EQ(bodies(read_claimed(claimed)), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(read_claimed(home.path() / "no-such-folder").empty());
}

// What reply looks for: the newest message of one sender, past newer ones
// of others and files that are no message to read.
TEST_F(Claims, TheNewestMessageOfASenderIsFoundWaitingOrHeld) {
    const auto body = [](const std::optional<Message>& message) { return message ? message->body : "(none)"; };
    spool_message(inbox, {"alice", "t1", false, "alice old"});
    spool_message(inbox, {"alice", "t2", true, "alice new"});
    spool_message(inbox, {"bob", "t3", false, "bob"});
    std::ofstream(inbox / "99999999999999999999-bad.msg") << "{not json";
    EXPECT_EQ(body(newest_waiting_from(inbox, "alice")), "alice new");
    EXPECT_EQ(body(newest_waiting_from(inbox, "bob")), "bob");
    EXPECT_EQ(body(newest_waiting_from(inbox, "carol")), "(none)");
    EXPECT_THROW(newest_waiting_from(home.path() / "no-inbox", "alice"), fs::filesystem_error);

    seed_claim(claim_name(selftest::dead_pid, 1), "held first");
    seed_claim(claim_name(selftest::dead_pid, 2), "held second");
    const std::string newest = seed_claim(claim_name(selftest::dead_pid, 1), "held, went out");
    EXPECT_EQ(body(newest_held_from(claimed, "s")), "held, went out");
    // Marked delivered (its file could not be removed): not held any more.
    const fs::path newest_file = claimed / claim_name(selftest::dead_pid, 1) / newest;
    std::ofstream(newest_file.parent_path() / ("." + newest + ".delivered"));
    EXPECT_EQ(body(newest_held_from(claimed, "s")), "held second");
    EXPECT_EQ(body(newest_held_from(claimed, "alice")), "(none)");
    EXPECT_EQ(body(newest_held_from(home.path() / "no-such-folder", "s")), "(none)");
}

TEST_F(Claims, ARemovedPerchHasNothingToTakeAndIsNotBroughtBack) {
    const fs::path perch = home.path() / "perch";
    fs::create_directories(perch / "inbox");
    spool_message(perch / "inbox", {"s", "t", false, "x"});
    const InboxContents seen = read_inbox(perch / "inbox");
    ASSERT_FALSE(nv::platform::remove_tree(perch));
    InboxClaim claim(perch / "inbox", perch / "claimed");
    EXPECT_TRUE(claim.take(seen).empty());
    EXPECT_FALSE(fs::exists(perch));
}

}  // namespace
}  // namespace vesk
