// setup, stop, list and reboot, run in-process on a temporary home.
#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"

#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include "vesk_home.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::dead_pid;
using selftest::record_json;
using selftest::VeskHome;

class PerchLifecycle : public ::testing::Test {
protected:
    VeskHome home;
};

TEST_F(PerchLifecycle, SetupCreatesTheWholePerch) {
    const auto result = home.run({"setup", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("READY:testid"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(home.perch("testid") / "inbox"));
    EXPECT_TRUE(fs::is_regular_file(home.perch("testid") / "ready"));
    const PerchRecord record = home.veskery().read_record("testid");
    EXPECT_EQ(record.vesk_id, "testid");
    // The perch belongs to whoever ran vesk, here the process that started
    // this test program.
    EXPECT_EQ(record.pid, nv::platform::parent_process_id());
    EXPECT_EQ(record.state, "listener");
    EXPECT_EQ(record.session_id, "");
    EXPECT_FALSE(result.read_stdin);
}

TEST_F(PerchLifecycle, IdsBeyondAsciiKeepTheirBytes) {
    const std::string id = "gr\xc3\xbc\xc3\x9f-\xe2\x82\xac";  // UTF-8
    ASSERT_EQ(home.run({"setup", id}).code, 0);
    EXPECT_EQ(home.veskery().perch_ids(), std::vector<std::string>{id});
    EXPECT_EQ(home.veskery().read_record(id).vesk_id, id);
    ASSERT_EQ(home.run({"deliver", id, id}, "to myself").code, 0);
    const auto polled = home.run({"poll", id, "--once"});
    EXPECT_EQ(polled.out, "to myself\n__REPLY_TO__:" + id + "\n");
}

TEST_F(PerchLifecycle, SetupRecordsTheCallersSession) {
    home.env()["VESK_SESSION_ID"] = "session-7";
    ASSERT_EQ(home.run({"setup", "mine"}).code, 0);
    EXPECT_EQ(home.veskery().read_record("mine").session_id, "session-7");
}

TEST_F(PerchLifecycle, SetupAgainKeepsWaitingMessages) {
    ASSERT_EQ(home.run({"setup", "keeper"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "keeper", "friend"}, "still here").code, 0);
    ASSERT_EQ(home.run({"setup", "keeper"}).code, 0);
    EXPECT_EQ(read_inbox(home.perch("keeper") / "inbox").messages.size(), 1u);
}

TEST_F(PerchLifecycle, StopRemovesThePerch) {
    ASSERT_EQ(home.run({"setup", "gone"}).code, 0);
    const auto result = home.run({"stop", "gone"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("STOPPED:gone"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("gone")));
    // Nothing of it is left in the veskery, not even its remains.
    EXPECT_TRUE(VeskHome::file_names(home.data_root() / "veskery").empty());
}

TEST_F(PerchLifecycle, StoppingAPerchThatIsNotThereIsDoneAlready) {
    const auto result = home.run({"stop", "nosuchid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("STOPPED:nosuchid"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.data_root()));
}

TEST_F(PerchLifecycle, StopAllRemovesEveryPerch) {
    for (const char* id : {"one", "two", "three"}) ASSERT_EQ(home.run({"setup", id}).code, 0);
    const auto result = home.run({"stop", "--all"});
    EXPECT_EQ(result.code, 0);
    for (const char* marker : {"STOPPED:one", "STOPPED:two", "STOPPED:three", "STOPPED:all"}) {
        EXPECT_NE(result.err.find(marker), std::string::npos) << result.err;
    }
    EXPECT_TRUE(home.veskery().perch_ids().empty());
}

TEST_F(PerchLifecycle, StopAllOnAnEmptyHome) {
    const auto result = home.run({"stop", "--all"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("STOPPED:all"), std::string::npos) << result.err;
}

TEST_F(PerchLifecycle, ListWithoutPerchesPrintsOnlyTheHint) {
    const auto result = home.run({"list"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("No online listeners. Pass --all to include offline."), std::string::npos);
}

TEST_F(PerchLifecycle, ListShowsOnlinePerchesAndAllOfThemWithAll) {
    // Owned by this test's own process, which is certainly running.
    home.seed_perch("alive", record_json("alive", nv::platform::current_process_id(), "s", "listener"));
    home.seed_perch("ended", record_json("ended", dead_pid, "s", "listener"));
    ASSERT_EQ(home.run({"setup", "quiet"}).code, 0);
    ASSERT_EQ(home.run({"live", "signoff", "false", "quiet"}).code, 0);

    const auto online = home.run({"list"});
    EXPECT_EQ(online.code, 0);
    EXPECT_EQ(online.out.find("ended"), std::string::npos) << online.out;
    EXPECT_EQ(online.out.find("quiet"), std::string::npos) << online.out;
    EXPECT_EQ(online.out.rfind("alive\tonline\t", 0), 0u) << online.out;
    EXPECT_EQ(online.err.find("No online listeners"), std::string::npos);

    const auto all = home.run({"list", "--all"});
    EXPECT_EQ(all.code, 0);
    EXPECT_NE(all.out.find("alive\tonline\t"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("ended\toffline\t"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("quiet\toffline\toffline\t"), std::string::npos) << all.out;
}

TEST_F(PerchLifecycle, ListNamesAPerchWhoseRecordIsDamaged) {
    home.seed_perch("broken", "{\"vesk_id\":");
    const auto result = home.run({"list", "--all"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.out.find("broken\tunreadable"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("cannot read perch 'broken'"), std::string::npos) << result.err;
}

TEST_F(PerchLifecycle, RebootRenewsMarkerInboxAndOwner) {
    home.seed_perch("tired", record_json("tired", dead_pid, "old-session", "offline"));
    fs::remove(home.perch("tired") / "ready");
    fs::remove(home.perch("tired") / "inbox");
    const auto result = home.run({"reboot", "tired"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("READY:tired"), std::string::npos);
    EXPECT_TRUE(fs::exists(home.perch("tired") / "ready"));
    EXPECT_TRUE(fs::is_directory(home.perch("tired") / "inbox"));
    const PerchRecord record = home.veskery().read_record("tired");
    EXPECT_EQ(record.pid, nv::platform::parent_process_id());
    EXPECT_EQ(record.state, "listener");
    EXPECT_EQ(record.session_id, "old-session");
}

TEST_F(PerchLifecycle, RebootReplacesADamagedRecordAndSaysSo) {
    home.seed_perch("mangled", "garbage");
    const auto result = home.run({"reboot", "mangled"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("unreadable"), std::string::npos) << result.err;
    EXPECT_EQ(home.veskery().read_record("mangled").vesk_id, "mangled");
}

TEST_F(PerchLifecycle, RebootOfAPerchThatDoesNotExist) {
    const auto result = home.run({"reboot", "never"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("NO_PERCH:never"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.perch("never")));
}

TEST_F(PerchLifecycle, ARecordThatNamesAnotherPerchIsNotTrusted) {
    home.seed_perch("here", record_json("elsewhere", dead_pid, "s", "listener"));
    EXPECT_THROW(home.veskery().read_record("here"), JsonError);
}

// Every command that takes a perch id refuses one that could reach outside
// the veskery, with exit code 2, and writes nothing at all.
TEST_F(PerchLifecycle, BadIdsAreRefusedBeforeAnythingIsWritten) {
    const std::vector<std::vector<std::string>> commands = {
        {"setup", "../escape"},
        {"setup", ".."},
        {"setup", ".hidden"},
        {"poll", ".hidden", "--setup", "--once"},
        {"stop", "a/b"},
        {"reboot", "a\\b"},
        {"deliver", "x:y", "sender"},
        {"deliver", "target", "../sender"},
        {"send", "tab\tid", "sender"},
        {"send", "target", "..", "--deferred"},
        {"reply", "..", "own"},
        {"reply", "target", "a/b"},
        {"poll", "../p", "--setup", "--once"},
        {"live", "psyche-download", "a/b"},
        {"live", "signoff", "true", ".."},
        {"live", "signoff", "a:b"},
    };
    for (const auto& command : commands) {
        const auto result = home.run(command, "body");
        EXPECT_EQ(result.code, 2) << command[0] << " " << command[1];
        EXPECT_NE(result.err.find("invalid perch id"), std::string::npos) << result.err;
        EXPECT_FALSE(result.read_stdin) << command[0];
    }
    EXPECT_FALSE(fs::exists(home.data_root()));
    EXPECT_EQ(VeskHome::file_names(home.path()), std::vector<std::string>{});
}

// Device names that only Windows keeps: refused there before anything is
// written, kept as ordinary ids where the name is a legal folder name.
TEST_F(PerchLifecycle, DeviceNamesOnlyWindowsKeepsAreRefusedOnWindowsOnly) {
    const bool windows = nv::platform::file_names_follow_windows_rules();
    for (const std::string id :
         {"COM\xc2\xb9", "LPT\xc2\xb2", "COM0", "lpt0", "con .txt", "nul .a", "aux .b", "CONIN$", "conout$"}) {
        const auto result = home.run({"setup", id});
        if (windows) {
            EXPECT_EQ(result.code, 2) << id;
            EXPECT_NE(result.err.find("invalid perch id '" + id + "': it is a device name on Windows"),
                      std::string::npos)
                << result.err;
            EXPECT_FALSE(fs::exists(home.perch(id))) << id;
        } else {
            EXPECT_EQ(result.code, 0) << id << ": " << result.err;
            EXPECT_TRUE(fs::is_regular_file(home.perch(id) / "ready")) << id;
        }
    }
}

// Two ids that differ only in case name one folder where the file system
// does not tell names apart by case (Windows): the second is refused, naming
// the first, and the first stays as it was. Where names differ by case they
// are two perches.
TEST_F(PerchLifecycle, AnIdDifferingOnlyInCaseFromAPerchIsRefusedWhereTheyShareAFolder) {
    ASSERT_EQ(home.run({"setup", "Alice"}).code, 0);
    const bool one_folder = fs::exists(home.perch("alice"));
    const auto second = home.run({"setup", "alice"});
    const auto listed = home.run({"list", "--all"});
    EXPECT_EQ(listed.err, "");
    if (one_folder) {
        EXPECT_EQ(second.code, 2);
        EXPECT_NE(second.err.find("perch id 'alice' differs from the perch 'Alice' only in case"), std::string::npos)
            << second.err;
        EXPECT_EQ(home.veskery().perch_ids(), std::vector<std::string>{"Alice"});
        EXPECT_EQ(home.veskery().read_record("Alice").vesk_id, "Alice");
    } else {
        EXPECT_EQ(second.code, 0) << second.err;
        EXPECT_EQ(home.veskery().perch_ids(), (std::vector<std::string>{"Alice", "alice"}));
    }
}

}  // namespace
}  // namespace vesk
