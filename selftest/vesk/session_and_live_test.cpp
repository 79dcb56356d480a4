// session-resume, cleanup-session and the live subcommands.
#include "vesk/atomic_file.hpp"
#include "vesk/flat_json.hpp"

#include "platform/system.hpp"

#include "vesk_home.hpp"

#include <array>
#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::dead_pid;
using selftest::record_json;
using selftest::VeskHome;

class SessionAndLive : public ::testing::Test {
protected:
    // The commune log's entries as (perch, topic, text).
    std::vector<std::array<std::string, 3>> commune_entries() const {
        const fs::path log = home.data_root() / "commune";
        std::vector<std::array<std::string, 3>> entries;
        for (const auto& name : VeskHome::file_names(log)) {
            const FlatObject entry = read_flat_json(read_whole_file(log / name));
            entries.push_back({string_field(entry, "perch"), string_field(entry, "topic"), string_field(entry, "text")});
        }
        return entries;
    }

    VeskHome home;
};

TEST_F(SessionAndLive, BothSessionCommandsSucceedOnAnEmptyHomeAndCreateNothing) {
    home.env()["VESK_SESSION_ID"] = "sess";
    for (const char* command : {"session-resume", "cleanup-session"}) {
        const auto result = home.run({command});
        EXPECT_EQ(result.code, 0) << command << result.err;
        EXPECT_EQ(result.out, "") << command;
    }
    EXPECT_FALSE(fs::exists(home.data_root()));
}

TEST_F(SessionAndLive, SessionResumeListsNormalPerchesOfEverySessionButNoWorkers) {
    home.seed_perch("testbird", record_json("testbird", dead_pid, "test-session", "listener"));
    home.seed_perch("testbird-w1", record_json("testbird-w1", dead_pid, "test-session", "working"));
    home.seed_perch("other", record_json("other", dead_pid, "another-session", "offline"));
    // What the caller's own session is does not matter.
    for (const char* session : {"", "x"}) {
        home.env()["VESK_SESSION_ID"] = session;
        const auto result = home.run({"session-resume"});
        EXPECT_EQ(result.code, 0);
        EXPECT_NE(result.out.find("testbird\ttest-session\tstopped\t2026-01-01T00:00:00Z\n"), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("other\tanother-session\t"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("testbird-w1"), std::string::npos) << result.out;
    }
}

TEST_F(SessionAndLive, CleanupRemovesOnlyTheSessionsPerchesWhoseProcessEnded) {
    home.env()["VESK_SESSION_ID"] = "mine";
    home.seed_perch("stale", record_json("stale", dead_pid, "mine", "listener"));
    home.seed_perch("stale-w1", record_json("stale-w1", dead_pid, "mine", "working"));
    home.seed_perch("running", record_json("running", nv::platform::current_process_id(), "mine", "listener"));
    home.seed_perch("theirs", record_json("theirs", dead_pid, "someone-else", "listener"));

    const auto result = home.run({"cleanup-session"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(home.veskery().perch_ids(), (std::vector<std::string>{"running", "theirs"}));
    EXPECT_NE(result.err.find("STOPPED:stale"), std::string::npos) << result.err;
}

TEST_F(SessionAndLive, CleanupWithoutASessionTouchesNothing) {
    home.seed_perch("stale", record_json("stale", dead_pid, "", "listener"));
    const auto result = home.run({"cleanup-session"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(home.veskery().perch_ids(), std::vector<std::string>{"stale"});
}

TEST_F(SessionAndLive, CommuneByPerchIdAddsOneLogEntry) {
    ASSERT_EQ(home.run({"setup", "communer"}).code, 0);
    const auto result = home.run({"live", "commune", "communer"}, "my commune message");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(result.read_stdin);
    using Entry = std::array<std::string, 3>;
    EXPECT_EQ(commune_entries(), (std::vector<Entry>{Entry{"communer", "", "my commune message"}}));
}

TEST_F(SessionAndLive, CommuneWithAWordThatIsNoPerchTakesItAsTheTopic) {
    home.env()["VESK_SESSION_ID"] = "sess";
    ASSERT_EQ(home.run({"setup", "speaker"}).code, 0);
    const auto result = home.run({"live", "commune", "hello"}, "world");
    EXPECT_EQ(result.code, 0) << result.err;
    using Entry = std::array<std::string, 3>;
    EXPECT_EQ(commune_entries(), (std::vector<Entry>{Entry{"speaker", "hello", "world"}}));
}

TEST_F(SessionAndLive, PsycheDownloadPrintsThePerchRecord) {
    home.seed_perch("thinker", record_json("thinker", dead_pid, "s", "listener"));
    const auto result = home.run({"live", "psyche-download", "thinker"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, record_json("thinker", dead_pid, "s", "listener") + "\n");
}

TEST_F(SessionAndLive, PsycheDownloadOfAMissingPerch) {
    const auto result = home.run({"live", "psyche-download", "nobody"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_PERCH:nobody"), std::string::npos);
}

TEST_F(SessionAndLive, SignoffMarksOfflineAndWithTrueAlsoStops) {
    ASSERT_EQ(home.run({"setup", "leaving"}).code, 0);
    ASSERT_EQ(home.run({"setup", "pausing"}).code, 0);

    const auto pause = home.run({"live", "signoff", "pausing"});
    EXPECT_EQ(pause.code, 0) << pause.err;
    EXPECT_EQ(home.veskery().read_record("pausing").state, "offline");

    const auto leave = home.run({"live", "signoff", "true", "leaving"});
    EXPECT_EQ(leave.code, 0) << leave.err;
    EXPECT_NE(leave.err.find("STOPPED:leaving"), std::string::npos);
    EXPECT_FALSE(home.veskery().has_perch("leaving"));
}

TEST_F(SessionAndLive, SignoffFindsTheCallerThroughTheSession) {
    home.env()["VESK_SESSION_ID"] = "sess";
    ASSERT_EQ(home.run({"setup", "me"}).code, 0);
    EXPECT_EQ(home.run({"live", "signoff", "false"}).code, 0);
    EXPECT_EQ(home.veskery().read_record("me").state, "offline");
}

}  // namespace
}  // namespace vesk
