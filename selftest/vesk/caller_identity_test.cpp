// How commands find the caller's own perch: the explicit id first, then the
// one normal perch of the session in VESK_SESSION_ID, else a clear failure.
#include "vesk/caller_identity.hpp"
#include "vesk/mailbox.hpp"

#include "vesk_home.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::dead_pid;
using selftest::record_json;
using selftest::VeskHome;

class CallerIdentityTest : public ::testing::Test {
protected:
    VeskHome home;
};

TEST_F(CallerIdentityTest, ResolutionOrder) {
    home.seed_perch("mine", record_json("mine", dead_pid, "s1", "listener"));
    home.seed_perch("mine-w1", record_json("mine-w1", dead_pid, "s1", "working"));
    home.seed_perch("twin-a", record_json("twin-a", dead_pid, "s2", "listener"));
    home.seed_perch("twin-b", record_json("twin-b", dead_pid, "s2", "listener"));
    home.seed_perch("worker", record_json("worker", dead_pid, "s3", "working"));
    const Veskery veskery = home.veskery();

    struct Case {
        std::optional<std::string> explicit_id;
        std::optional<std::string> session;
        std::optional<std::string> expected;
        const char* problem;  // part of the explanation when nothing is found
    };
    const Case cases[] = {
        {"given", "s1", "given", ""},                             // explicit beats the session
        {"given", std::nullopt, "given", ""},                     // and needs none
        {std::nullopt, "s1", "mine", ""},                         // the session's normal perch, not its worker
        {std::nullopt, std::nullopt, std::nullopt, "VESK_SESSION_ID is not set"},
        {std::nullopt, "", std::nullopt, "VESK_SESSION_ID is not set"},
        {std::nullopt, "unknown", std::nullopt, "no perch belongs to session 'unknown'"},
        {std::nullopt, "s3", std::nullopt, "no perch belongs to session 's3'"},  // workers only
        {std::nullopt, "s2", std::nullopt, "several perches (twin-a, twin-b)"},
    };
    for (const auto& c : cases) {
        const CallerIdentity caller = resolve_caller(veskery, c.explicit_id, c.session);
        EXPECT_EQ(caller.id, c.expected) << c.session.value_or("<unset>");
        EXPECT_NE(caller.problem.find(c.problem), std::string::npos) << caller.problem;
    }
}

// Each command that acts for the caller, without its own id and without a
// session: exit 1 and the resolution error, never a usage error, and
// nothing written, whether or not the target exists.
TEST_F(CallerIdentityTest, CommandsWithoutIdentityFailCleanly) {
    ASSERT_EQ(home.run({"setup", "targetid"}).code, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"deliver", "targetid"},  {"deliver", "sometarget"}, {"reply", "sometarget"}, {"reply", "targetid"},
        {"send", "sometarget"},   {"send", "targetid", "--deferred"}, {"reboot"},
        {"live", "psyche-download"}, {"live", "signoff", "true"}, {"live", "signoff", "false"},
        {"live", "signoff"},      {"live", "commune", "hello"},  {"live", "commune"},
    };
    for (const auto& command : commands) {
        const auto result = home.run(command, "body\n");
        const std::string shown = command[0] + " " + (command.size() > 1 ? command[1] : "");
        EXPECT_EQ(result.code, 1) << shown;
        EXPECT_NE(result.err.find("Could not determine your perch"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.err.find("Usage:"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.err.find("usage:"), std::string::npos) << shown << result.err;
        EXPECT_FALSE(result.read_stdin) << shown;
    }
    EXPECT_TRUE(read_inbox(home.perch("targetid") / "inbox").messages.empty());
    EXPECT_EQ(home.veskery().perch_ids(), std::vector<std::string>{"targetid"});
}

TEST_F(CallerIdentityTest, DeliverPointsToSendingWithAnId) {
    ASSERT_EQ(home.run({"setup", "targetid"}).code, 0);
    const auto result = home.run({"deliver", "targetid"}, "test message\n");
    EXPECT_NE(result.err.find("vesk send"), std::string::npos) << result.err;
}

TEST_F(CallerIdentityTest, TheSessionNamesTheSender) {
    home.env()["VESK_SESSION_ID"] = "sess-1";
    ASSERT_EQ(home.run({"setup", "me"}).code, 0);
    ASSERT_EQ(home.run({"setup", "you"}).code, 0);
    home.env()["VESK_SESSION_ID"] = "sess-2";
    ASSERT_EQ(home.run({"setup", "other"}).code, 0);

    home.env()["VESK_SESSION_ID"] = "sess-1";
    // Two perches share sess-1, so the caller must say which one it is...
    EXPECT_EQ(home.run({"send", "other"}, "hi").code, 1);
    ASSERT_EQ(home.run({"stop", "you"}).code, 0);
    // ...and once one remains, the session names it.
    const auto result = home.run({"send", "other"}, "hi");
    EXPECT_EQ(result.code, 0) << result.err;
    const auto waiting = read_inbox(home.perch("other") / "inbox").messages;
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].message.sender, "me");
}

TEST_F(CallerIdentityTest, IdentityIsSettledBeforeTheTargetIsChecked) {
    home.env()["VESK_SESSION_ID"] = "sess-1";
    ASSERT_EQ(home.run({"setup", "me"}).code, 0);
    // With an identity, the missing target is what fails.
    const auto result = home.run({"send", "nowhere"}, "hi");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_PERCH:nowhere"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Could not determine"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vesk
