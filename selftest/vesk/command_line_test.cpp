// The command line: usage errors, help, and the forms that must parse.
#include "vesk/cli.hpp"

#include "vesk_home.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::VeskHome;

TEST(VeskCommandLine, UsageErrorsExitTwoWithAUsageLine) {
    const std::vector<std::vector<std::string>> command_lines = {
        {},
        {"bogus"},
        {"setup"},
        {"setup", "a", "b"},
        {"stop"},
        {"stop", "a", "--all"},
        {"list", "extra"},
        {"list", "--bogus"},
        {"deliver"},
        {"deliver", "a", "b", "c"},
        {"send", "a", "b", "--later"},
        {"reply"},
        {"poll"},
        {"poll", "a", "--deferred"},
        {"reboot", "a", "b"},
        {"session-resume", "x"},
        {"cleanup-session", "--all"},
        {"live"},
        {"live", "bogus"},
        {"live", "commune", "a", "b"},
        {"live", "signoff", "maybe", "id"},
        {"live", "signoff", "true", "id", "more"},
    };
    for (const auto& args : command_lines) {
        VeskHome home;
        const auto result = home.run(args, "body");
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        EXPECT_EQ(result.code, 2) << shown;
        EXPECT_NE(result.err.find("Usage: vesk"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_FALSE(result.read_stdin) << shown;
        EXPECT_FALSE(fs::exists(home.data_root())) << shown;
    }
}

// `live` alone names its subcommands, the ones the command table holds.
TEST(VeskCommandLine, LiveWithoutASubcommandNamesThem) {
    VeskHome home;
    const auto result = home.run({"live"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "vesk: live needs a subcommand: commune, psyche-download or signoff\n"
                          "Usage: vesk live commune|psyche-download|signoff ...\n");
}

TEST(VeskCommandLine, HelpGoesToStandardOutput) {
    VeskHome home;
    for (const char* flag : {"--help", "-h", "help"}) {
        const auto result = home.run({flag});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.out, help_text());
        EXPECT_EQ(result.err, "");
    }
    for (const char* command : {"setup", "deliver", "send", "reply", "poll", "reboot", "list", "stop",
                                "session-resume", "cleanup-session"}) {
        EXPECT_NE(help_text().find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
    const auto one = home.run({"poll", "--help"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out.rfind("Usage: vesk poll ID", 0), 0u) << one.out;
}

TEST(VeskCommandLine, WithoutAnyHomeThereIsNowhereToKeepData) {
    VeskHome home;
    home.env().clear();
    const auto result = home.run({"list"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("PLIM_HOME"), std::string::npos) << result.err;
}

TEST(VeskCommandLine, DataRootComesFromPlimHomeThenHomeThenUserProfile) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<fs::path> root;
    };
    const Case cases[] = {
        {{{"PLIM_HOME", "/p"}, {"HOME", "/h"}, {"USERPROFILE", "/u"}}, fs::path("/p")},
        {{{"PLIM_HOME", ""}, {"HOME", "/h"}, {"USERPROFILE", "/u"}}, fs::path("/h") / ".plim"},
        {{{"USERPROFILE", "/u"}}, fs::path("/u") / ".plim"},
        {{{"HOME", ""}, {"USERPROFILE", ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
            auto found = c.env.find(std::string(name));
            if (found == c.env.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(find_data_root(env), c.root);
    }
}

}  // namespace
}  // namespace vesk
