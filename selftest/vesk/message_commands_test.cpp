// deliver, send and reply, run in-process on a temporary home.
#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"

#include "vesk_home.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::VeskHome;

class PerchMessaging : public ::testing::Test {
protected:
    InboxContents inbox_of(const std::string& id) const { return read_inbox(home.perch(id) / "inbox"); }

    VeskHome home;
};

struct SendCase {
    std::vector<std::string> args;
    bool deferred;
};

TEST_F(PerchMessaging, DeliverAndSendSpoolOneMessageIntoTheTargetsInbox) {
    const SendCase cases[] = {
        {{"deliver", "recvr", "senderid"}, false},
        {{"send", "recvr", "senderid"}, false},
        {{"send", "recvr", "senderid", "--deferred"}, true},
        {{"send", "--deferred", "recvr", "senderid"}, true},
    };
    for (const auto& c : cases) {
        VeskHome fresh;
        ASSERT_EQ(fresh.run({"setup", "recvr"}).code, 0);
        const auto result = fresh.run(c.args, "hello world\n");
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.err.find("SENT:recvr"), std::string::npos) << result.err;
        const InboxContents contents = read_inbox(fresh.perch("recvr") / "inbox");
        ASSERT_EQ(contents.messages.size(), 1u) << c.args[0];
        EXPECT_EQ(contents.messages[0].message.sender, "senderid");
        EXPECT_EQ(contents.messages[0].message.body, "hello world\n");
        EXPECT_EQ(contents.messages[0].message.deferred, c.deferred) << c.args[0];
        // Only the finished message file: no temporary left beside it.
        EXPECT_EQ(VeskHome::file_names(fresh.perch("recvr") / "inbox").size(), 1u);
    }
}

TEST_F(PerchMessaging, TheSenderNeedsNoPerch) {
    ASSERT_EQ(home.run({"setup", "recvbc"}).code, 0);
    EXPECT_EQ(home.run({"deliver", "recvbc", "frombc"}, "compat test\n").code, 0);
    EXPECT_FALSE(home.veskery().has_perch("frombc"));
}

TEST_F(PerchMessaging, DeliveringToAMissingPerchWritesNothing) {
    for (const char* command : {"deliver", "send"}) {
        const auto result = home.run({command, "nosuchid", "fromid"}, "msg\n");
        EXPECT_EQ(result.code, 1) << command;
        EXPECT_NE(result.err.find("NO_PERCH:nosuchid"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("SENT:"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(home.perch("nosuchid")));
}

TEST_F(PerchMessaging, APerchWithoutInboxIsReportedNotRepairedBehindItsBack) {
    ASSERT_EQ(home.run({"setup", "hollow"}).code, 0);
    fs::remove(home.perch("hollow") / "inbox");
    const auto result = home.run({"deliver", "hollow", "me"}, "x");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("vesk reboot hollow"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("hollow") / "inbox"));
}

TEST_F(PerchMessaging, ReplyAnswersAMessageStillInTheInbox) {
    ASSERT_EQ(home.run({"setup", "replier"}).code, 0);
    ASSERT_EQ(home.run({"setup", "target"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "replier", "target"}, "original message\n").code, 0);

    const auto result = home.run({"reply", "target", "replier"}, "reply body\n");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("REPLIED:target"), std::string::npos) << result.err;
    const InboxContents answer = inbox_of("target");
    ASSERT_EQ(answer.messages.size(), 1u);
    EXPECT_EQ(answer.messages[0].message.sender, "replier");
    EXPECT_EQ(answer.messages[0].message.body, "reply body\n");
    // Answering does not take the message away from the replier's poll.
    EXPECT_EQ(inbox_of("replier").messages.size(), 1u);
}

TEST_F(PerchMessaging, ReplyAnswersAMessageThatAPollAlreadyHandedOut) {
    ASSERT_EQ(home.run({"setup", "replier"}).code, 0);
    ASSERT_EQ(home.run({"setup", "target"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "replier", "target"}, "question\n").code, 0);
    ASSERT_EQ(home.run({"poll", "replier", "--once"}).code, 0);
    ASSERT_TRUE(inbox_of("replier").messages.empty());

    const auto result = home.run({"reply", "target", "replier"}, "answer\n");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("REPLIED:target"), std::string::npos) << result.err;
    EXPECT_EQ(inbox_of("target").messages.size(), 1u);
}

TEST_F(PerchMessaging, ReplyAnswersAMessageThatAPollIsHandingOutRightNow) {
    ASSERT_EQ(home.run({"setup", "replier"}).code, 0);
    ASSERT_EQ(home.run({"setup", "target"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "replier", "target"}, "question\n").code, 0);
    // A poll has taken the message and not yet printed it: it is neither
    // waiting nor received.
    const Veskery veskery = home.veskery();
    InboxClaim poll(veskery.inbox("replier"), veskery.claimed("replier"));
    ASSERT_EQ(poll.take(inbox_of("replier")).size(), 1u);

    const auto result = home.run({"reply", "target", "replier"}, "answer\n");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("REPLIED:target"), std::string::npos) << result.err;
    EXPECT_EQ(inbox_of("target").messages.size(), 1u);
}

TEST_F(PerchMessaging, ReplyWithNothingToAnswer) {
    ASSERT_EQ(home.run({"setup", "replier"}).code, 0);
    ASSERT_EQ(home.run({"setup", "target"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "replier", "someone-else"}, "not from target").code, 0);
    const auto result = home.run({"reply", "target", "replier"}, "reply body\n");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_MESSAGES:target"), std::string::npos) << result.err;
    EXPECT_TRUE(inbox_of("target").messages.empty());
}

TEST_F(PerchMessaging, ReplyToASenderWithoutPerch) {
    ASSERT_EQ(home.run({"setup", "replier"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "replier", "ghost"}, "boo").code, 0);
    const auto result = home.run({"reply", "ghost", "replier"}, "who is there");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_PERCH:ghost"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vesk
