// A poll killed while it lets go of what it printed. The disk as the poll
// leaves it at each kill point is a copy of the whole home taken there (a
// killed process leaves exactly what it had done; its claim folder then
// names a process that is gone). From every such copy the next poll must
// print exactly what was still held, and each sender's last-message record
// must be right: never a message that was not printed, and never older than
// the newest printed one unless that one is still held and comes out again.
#include "vesk/mailbox.hpp"

#include "vesk_home.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using nv::common::utf8_of;
using selftest::VeskHome;

const std::string perch = "p";

// What a poll prints for these messages, oldest first.
std::string printed_text(const std::vector<SpooledMessage>& messages) {
    std::string text;
    for (const auto& spooled : messages) text += spooled.message.body + "__REPLY_TO__:" + spooled.message.sender + "\n";
    return text;
}

std::string body_of(const std::optional<Message>& message) { return message ? message->body : "(none)"; }

// A copy of `home` as a poll killed at this moment leaves it: its claim
// folder renamed to name a process that has ended.
std::unique_ptr<VeskHome> killed_here(const VeskHome& home) {
    auto copy = std::make_unique<VeskHome>();
    fs::copy(home.data_root(), copy->data_root(), fs::copy_options::recursive);
    const fs::path claimed = copy->veskery().claimed(perch);
    for (const auto& claim : VeskHome::file_names(claimed)) {
        fs::rename(claimed / claim, claimed / (std::to_string(selftest::dead_pid) + "-1-" + claim));
    }
    return copy;
}

TEST(LetGoCrash, AtEveryKillPointTheNextPollPrintsWhatWasHeldAndTheRecordsStayRight) {
    VeskHome home;
    ASSERT_EQ(home.run({"setup", perch}).code, 0);
    // An earlier poll left alice's record.
    ASSERT_EQ(home.run({"deliver", perch, "alice"}, "alice 0\n").code, 0);
    ASSERT_EQ(home.run({"poll", perch, "--once"}).code, 0);
    for (const auto& [sender, body] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "alice 1\n"}, {"bob", "bob 1\n"}, {"alice", "alice 2\n"}, {"carol", "carol 1\n"},
             {"alice", "alice 3\n"}}) {
        ASSERT_EQ(home.run({"deliver", perch, sender}, body).code, 0);
    }
    const fs::path inbox = home.veskery().inbox(perch);
    const fs::path received = home.veskery().received(perch);

    // Taken and printed as a poll does it.
    InboxClaim claim(inbox, home.veskery().claimed(perch));
    const std::vector<SpooledMessage> printed = claim.take(read_inbox(inbox));
    ASSERT_EQ(printed.size(), 5u);
    // Came after the poll looked: waiting, never printed, so never a record.
    // It also keeps the next poll of every copy from waiting.
    ASSERT_EQ(home.run({"deliver", perch, "alice"}, "alice late\n").code, 0);

    std::vector<std::unique_ptr<VeskHome>> kill_points;
    kill_points.push_back(killed_here(home));  // printed, nothing let go of
    const auto stayed = let_go_of_printed(claim, received, printed, [&] { kill_points.push_back(killed_here(home)); });
    EXPECT_TRUE(stayed.empty());
    // Between: a record for each of the three senders, the folder's flush,
    // then each message let go of.
    EXPECT_EQ(kill_points.size(), 1u + 3 + 1 + printed.size());

    const std::map<std::string, std::string> newest_printed = {
        {"alice", "alice 3\n"}, {"bob", "bob 1\n"}, {"carol", "carol 1\n"}};
    const std::map<std::string, std::string> before = {{"alice", "alice 0\n"}};
    for (std::size_t point = 0; point < kill_points.size(); ++point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        const VeskHome& copy = *kill_points[point];
        const std::vector<SpooledMessage> held = read_claimed(copy.veskery().claimed(perch));
        // From everything held to nothing.
        if (point == 0) {
            EXPECT_EQ(held.size(), printed.size());
        }
        if (point + 1 == kill_points.size()) {
            EXPECT_TRUE(held.empty());
        }
        const auto is_held = [&](const std::string& body) {
            return std::any_of(held.begin(), held.end(),
                               [&](const SpooledMessage& spooled) { return spooled.message.body == body; });
        };
        for (const auto& [sender, newest] : newest_printed) {
            SCOPED_TRACE(sender);
            const std::string record = body_of(last_received(copy.veskery().received(perch), sender));
            const auto earlier = before.find(sender);
            const bool printed_one = std::any_of(printed.begin(), printed.end(), [&](const SpooledMessage& spooled) {
                return spooled.message.body == record;
            });
            EXPECT_TRUE(printed_one || (earlier != before.end() ? record == earlier->second : record == "(none)"))
                << "the record names " << record;
            EXPECT_TRUE(record == newest || is_held(newest)) << "the record names " << record;
        }

        const auto next = copy.run({"poll", perch, "--once"});
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_EQ(next.out, printed_text(held) + "alice late\n__REPLY_TO__:alice\n");
        EXPECT_TRUE(VeskHome::file_names(copy.veskery().claimed(perch)).empty());
        EXPECT_EQ(body_of(last_received(copy.veskery().received(perch), "alice")), "alice late\n");
        EXPECT_EQ(body_of(last_received(copy.veskery().received(perch), "bob")), "bob 1\n");
        EXPECT_EQ(body_of(last_received(copy.veskery().received(perch), "carol")), "carol 1\n");
    }
}

// A batch records the newest message of each sender, whatever order it
// comes in; and a batch of nothing writes nothing.
TEST(LetGoCrash, EachSendersNewestMessageOfTheBatchIsItsRecord) {
    VeskHome home;
    ASSERT_EQ(home.run({"setup", perch}).code, 0);
    for (const auto& body : {"one\n", "two\n", "three\n"}) ASSERT_EQ(home.run({"deliver", perch, "s"}, body).code, 0);
    const fs::path inbox = home.veskery().inbox(perch);
    const fs::path received = home.veskery().received(perch);
    InboxClaim claim(inbox, home.veskery().claimed(perch));
    std::vector<SpooledMessage> printed = claim.take(read_inbox(inbox));
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_TRUE(let_go_of_printed(claim, received, {}).empty());
    EXPECT_TRUE(VeskHome::file_names(received).empty());

    std::reverse(printed.begin(), printed.end());
    EXPECT_TRUE(let_go_of_printed(claim, received, printed).empty());
    EXPECT_EQ(body_of(last_received(received, "s")), "three\n");
    EXPECT_EQ(VeskHome::file_names(received), std::vector<std::string>{"s.msg"});
    EXPECT_TRUE(read_claimed(home.veskery().claimed(perch)).empty());
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
}

}  // namespace
}  // namespace vesk
