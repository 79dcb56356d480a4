// Files on disk: atomic writes, the inbox spool and the per-sender record of
// the last message received.
#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"

#include "vesk_home.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::VeskHome;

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

TEST_F(Mailbox, AtomicWriteIntoAMissingFolderFailsAndCreatesNothing) {
    EXPECT_THROW(write_file_atomically(inbox / "gone" / "x.json", "data"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(inbox / "gone"));
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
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

}  // namespace
}  // namespace vesk
