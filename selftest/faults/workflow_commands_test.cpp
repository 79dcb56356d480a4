// The suite under GitHub Actions: a failing run with GITHUB_ACTIONS=true
// prints its report as it would anyway, then one well-formed ::error
// command per failed test that names a file existing below the workspace,
// the line of that test's failure notice and the test; a run without the
// variable, a json report and a listing print none.
#include "suite_run.hpp"

#include "fault_paths.hpp"
#include "context/source_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace nv::faults {
namespace {

namespace fs = std::filesystem;

// Two tests the fault fails and one it leaves passing, one at a time so that
// the two reports compare line for line.
const std::vector<std::string> chosen{"--test-threads=1", "--exact", "native_setup",
                                      "native_reboot_without_id_resolution_error",
                                      "native_send_without_from_resolution_error"};

std::vector<platform::EnvChange> environment(bool under_actions, const std::string& workspace) {
    std::vector<platform::EnvChange> env = suite_environment({"resolution-lowercase", "", ""});
    if (under_actions) {
        env.push_back({"GITHUB_ACTIONS", "true"});
        env.push_back({"GITHUB_WORKSPACE", workspace});
    }
    return env;
}

// What differs from one run to the next: thread ids and the time taken.
std::string steady(const std::string& report) {
    static const std::regex varying{R"(\(\d+\) panicked at|finished in [0-9.]+s)"};
    return std::regex_replace(report, varying, "#");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The workspace is the folder above our project, as in a repository that
// holds this one in a subfolder: the file is named relative to it.
const fs::path project = fs::path(std::string(context::project_root()));
const std::string workspace = project.parent_path().string();

class UnderActions : public ::testing::TestWithParam<const char*> {};

TEST_P(UnderActions, AFailingRunEndsWithOneErrorCommandPerFailedTest) {
    std::vector<std::string> args = chosen;
    if (std::string(GetParam()) == "terse") args.push_back("-q");
    const auto without = run_suite(fault_suite, args, environment(false, workspace));
    const auto with = run_suite(fault_suite, args, environment(true, workspace));
    ASSERT_EQ(with.exit_code(), 101) << with.stdout_bytes.str() << with.stderr_bytes.str();
    const std::string report = without.stdout_bytes.str(), annotated = with.stdout_bytes.str();
    EXPECT_EQ(report.find("::error"), std::string::npos) << report;
    EXPECT_EQ(with.stderr_bytes.str(), without.stderr_bytes.str());

    // The report byte for byte as without Actions, then the commands.
    const std::size_t commands_at = annotated.find("\n::error ");
    ASSERT_NE(commands_at, std::string::npos) << annotated;
    EXPECT_EQ(steady(annotated.substr(0, commands_at + 1)), steady(report));

    static const std::regex command{R"(::error file=([^,:%]+),line=(\d+),col=(\d+),title=([a-z_]+)::(.+))"};
    std::set<std::string> titles;
    for (const std::string& line : lines_of(annotated.substr(commands_at + 1))) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, command)) << line;
        const std::string file = parts[1], title = parts[4];
        EXPECT_TRUE(fs::is_regular_file(fs::path(workspace) / file)) << file << " below " << workspace;
        EXPECT_EQ(file, project.filename().string() + "/tests/native_vesk.cpp");
        // The place the test's own failure notice gives, the same in both runs.
        const std::string place = "panicked at tests/native_vesk.cpp:" + std::string(parts[2]) + ":" +
                                  std::string(parts[3]) + ":\n";
        if (std::string(GetParam()) == "pretty") {
            EXPECT_NE(captured_output(report, title).find(place), std::string::npos) << title << ": " << line;
        }
        EXPECT_NE(report.find(place), std::string::npos) << line;
        EXPECT_NE(std::string(parts[5]).find("should show resolution error, got: could not determine your perch"),
                  std::string::npos)
            << line;
        EXPECT_TRUE(titles.insert(title).second) << title << " twice";
    }
    EXPECT_EQ(titles, (std::set<std::string>{"native_reboot_without_id_resolution_error",
                                             "native_send_without_from_resolution_error"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, UnderActions, ::testing::Values("pretty", "terse"),
                         [](const auto& info) { return std::string(info.param); });

TEST(UnderActions, NoCommandInAJsonReportOrAListing) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"-Z", "unstable-options", "--format", "json"}, std::vector<std::string>{"--list"},
          std::vector<std::string>{"-Z", "unstable-options", "--format", "junit"}}) {
        std::vector<std::string> args = chosen;
        args.insert(args.end(), extra.begin(), extra.end());
        auto env = environment(true, workspace);
        env.push_back({"VESK_TEST_BOOTSTRAP", "1"});
        const auto run = run_suite(fault_suite, args, env);
        EXPECT_EQ(run.stdout_bytes.str().find("::error"), std::string::npos) << run.stdout_bytes.str();
        EXPECT_FALSE(run.stdout_bytes.str().empty());
    }
}

}  // namespace
}  // namespace nv::faults
