// The isolated home, seen from the CLI under test: the suite runs against
// fault_vesk with the fault "record", so every command writes down what it
// was given, and the first command in each home lists that home byte for
// byte. The suite itself runs with a bogus HOME, USERPROFILE and PLIM_HOME
// and with VESK_SESSION_ID set, none of which may leak where it must not.
#include "selftest/faults/invocation_record.hpp"
#include "selftest/faults/suite_run.hpp"

#include "fault_paths.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace nv::faults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view session_id = "probe-session";
// Values of the suite's own environment that must never reach a command.
const std::map<std::string, std::string, std::less<>> bogus_profile = {
    {"HOME", "/nonexistent/bogus-home"},
    {"USERPROFILE", "/nonexistent/bogus-profile"},
    {"PLIM_HOME", "/nonexistent/bogus-plim"},
};

struct RecordedRun {
    harness::Outcome run;
    std::vector<InvocationRecord> records;
};

// Runs `suite args...` with the fault "record" on top of `env`; returns the
// report and every record.
RecordedRun record_suite(const std::string& suite, std::vector<std::string> args,
                         std::vector<platform::EnvChange> env = {}) {
    const auto scratch = platform::TempDir::create("nv-home-probe-");
    const fs::path record_file = scratch.path() / "record";
    auto changes = suite_environment({"record", record_file.string(), ""});
    changes.insert(changes.end(), env.begin(), env.end());
    RecordedRun recorded{run_suite(suite, std::move(args), std::move(changes)), {}};
    std::ifstream file(record_file, std::ios::binary);
    recorded.records = decode_records(std::string(std::istreambuf_iterator<char>(file), {}));
    return recorded;
}

// The whole suite, once per test process, under the bogus profile.
const RecordedRun& probe_run() {
    static const RecordedRun recorded = [] {
        std::vector<platform::EnvChange> env{{"VESK_SESSION_ID", std::string(session_id)}};
        for (const auto& [name, value] : bogus_profile) env.push_back({name, value});
        return record_suite(fault_suite, {}, env);
    }();
    return recorded;
}

// The records in the order they were written, grouped by their HOME.
std::map<std::string, std::vector<InvocationRecord>> by_home(const std::vector<InvocationRecord>& records) {
    std::map<std::string, std::vector<InvocationRecord>> homes;
    for (const auto& record : records) homes[record.env.at("HOME").value_or("")].push_back(record);
    return homes;
}

std::string settings_text(std::string vesk_bin) {
    std::ranges::replace(vesk_bin, '\\', '/');
    return R"({"env":{"VESK":")" + vesk_bin + R"(","LIVE":")" + vesk_bin + R"( live"},"hooks":{}})";
}

// What isolated_home leaves: `.claude` with its two files, nothing else.
std::vector<HomeEntry> seeded_home(const std::string& vesk_bin) {
    return {{".claude", true, ""},
            {".claude/LIVE_AGENT_IDS.json", false, R"({"ids":[],"last_used":""})"},
            {".claude/settings.json", false, settings_text(vesk_bin)}};
}

// The seeded home plus the veskery that native_session_resume_skip_worker
// writes before its only command.
std::vector<HomeEntry> seeded_home_with_veskery(const std::string& vesk_bin) {
    auto entries = seeded_home(vesk_bin);
    const std::string record = R"(,"pid":999999,"mode":"listen","started":"2026-01-01T00:00:00Z","session_id":"test-session",)";
    entries.insert(entries.end(),
                   {{".plim", true, ""},
                    {".plim/veskery", true, ""},
                    {".plim/veskery/testbird", true, ""},
                    {".plim/veskery/testbird-w1", true, ""},
                    {".plim/veskery/testbird-w1/inbox", true, ""},
                    {".plim/veskery/testbird-w1/info.json", false,
                     R"({"vesk_id":"testbird-w1")" + record + R"("state":"working"})"},
                    {".plim/veskery/testbird-w1/ready", false, ""},
                    {".plim/veskery/testbird/inbox", true, ""},
                    {".plim/veskery/testbird/info.json", false,
                     R"({"vesk_id":"testbird")" + record + R"("state":"listener"})"},
                    {".plim/veskery/testbird/ready", false, ""}});
    std::ranges::sort(entries, {}, &HomeEntry::path);
    return entries;
}

TEST(HomeProbe, SuitePassesAndEveryHomeIsGoneAfterwards) {
    const auto& probe = probe_run();
    SCOPED_TRACE("report:\n" + probe.run.stdout_bytes.str() + "errors:\n" + probe.run.stderr_bytes.str());
    EXPECT_EQ(probe.run.exit_code(), 0);
    EXPECT_EQ(failed_tests(probe.run.stdout_bytes.str()), std::vector<std::string>{});
    const auto homes = by_home(probe.records);
    EXPECT_EQ(homes.size(), 22u);
    for (const auto& [home, records] : homes) EXPECT_FALSE(fs::exists(home)) << home << " was left behind";
}

TEST(HomeProbe, FirstCommandFindsExactlyTheSeededHome) {
    const auto homes = by_home(probe_run().records);
    ASSERT_EQ(homes.size(), 22u);
    int plain = 0;
    for (const auto& [home, records] : homes) {
        const InvocationRecord& first = records.front();
        ASSERT_TRUE(first.home_listing.has_value()) << home;
        for (const auto& later : std::vector(records.begin() + 1, records.end())) {
            EXPECT_FALSE(later.home_listing.has_value()) << home << ": only the first command lists the home";
        }
        if (*first.home_listing == seeded_home(fault_vesk)) {
            ++plain;
        } else {
            EXPECT_EQ(*first.home_listing, seeded_home_with_veskery(fault_vesk)) << home;
            EXPECT_EQ(first.args, std::vector<std::string>{"session-resume"}) << home;
        }
    }
    EXPECT_EQ(plain, 21) << "every home but the one with a seeded veskery starts without .plim";
}

TEST(HomeProbe, CommandsSeeTheirHomeAndTheSuitesPathOnly) {
    const auto path = platform::get_env("PATH");
    for (const auto& record : probe_run().records) {
        const std::string home = record.env.at("HOME").value_or("");
        SCOPED_TRACE(home);
        EXPECT_EQ(fs::path(home).parent_path() / "", platform::system_temp_directory() / "");  // either may end in a separator
        EXPECT_EQ(record.env.at("USERPROFILE"), home);
        EXPECT_EQ(record.env.at("PLIM_HOME"), (fs::path(home) / ".plim").string());
        EXPECT_EQ(record.env.at("PATH"), path);
        for (const auto& [name, bogus] : bogus_profile) EXPECT_NE(record.env.at(name), bogus);
    }
}

TEST(HomeProbe, SessionIdIsRemovedFromTheCommandsUnderTestOnly) {
    using Args = std::vector<std::string>;
    // The commands that must not find the caller's perch; each runs once.
    const std::vector<Args> without_session = {
        {"deliver", "targetid"}, {"reply", "sometarget"},         {"send", "sometarget"},
        {"reboot"},              {"live", "commune", "hello"},    {"live", "commune", "communer"},
        {"live", "psyche-download"}, {"live", "signoff", "true"}};
    std::map<Args, int> seen;
    for (const auto& record : probe_run().records) {
        const bool removed = std::ranges::find(without_session, record.args) != without_session.end();
        EXPECT_EQ(record.env.at("VESK_SESSION_ID"),
                  removed ? std::nullopt : std::optional<std::string>(session_id))
            << testing::PrintToString(record.args);
        ++seen[record.args];
    }
    for (const auto& args : without_session) EXPECT_EQ(seen[args], 1) << testing::PrintToString(args);
    // The set-up of those tests keeps the session.
    EXPECT_EQ((seen[Args{"setup", "targetid"}]), 1);
    EXPECT_EQ((seen[Args{"setup", "communer"}]), 1);
}

#ifdef NV_BACKSLASH_SUITE
TEST(HomeProbe, BackslashesInVeskBinBecomeForwardSlashes) {
    ASSERT_NE(std::string_view(backslash_vesk).find('\\'), std::string_view::npos);
    const auto probe = record_suite(backslash_suite, {"native_list_empty", "--exact"});
    SCOPED_TRACE("report:\n" + probe.run.stdout_bytes.str() + "errors:\n" + probe.run.stderr_bytes.str());
    EXPECT_EQ(probe.run.exit_code(), 0);
    ASSERT_EQ(probe.records.size(), 1u);
    ASSERT_TRUE(probe.records[0].home_listing.has_value());
    const auto& listing = *probe.records[0].home_listing;
    EXPECT_EQ(listing, seeded_home(backslash_vesk));
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[2].bytes.find('\\'), std::string::npos) << listing[2].bytes;
}
#endif

}  // namespace
}  // namespace nv::faults
