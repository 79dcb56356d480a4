// The whole suite in a temporary folder whose path is long, as a user's may
// be: every isolated home, and every perch's inbox inside it, then lies past
// Windows's old path limit of 260 characters (the folder's own path is 200,
// a home's name adds about 50). The suite runs as a child with TMP, TEMP and
// TMPDIR pointed there; every test passes, none hangs (a poll that could not
// see its inbox waited for ever), and the folder is empty afterwards.
#include "common/runner_variables.hpp"
#include "common/utf8_path.hpp"
#include "harness/command.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t temp_path_length = 200;

TEST(SuiteInALongTempFolder, PassesEveryTestAndLeavesNothing) {
    const nv::platform::TempDir scratch = nv::platform::TempDir::create("nv-long-temp-");
    const std::size_t above = nv::common::utf8_of(scratch.path()).size() + 1;
    const fs::path temp = scratch.path() / std::string(above < temp_path_length ? temp_path_length - above : 8, 't');
    nv::platform::create_folders(temp);
    ASSERT_GE(nv::common::utf8_of(temp).size(), temp_path_length);

    std::vector<nv::platform::EnvChange> env;
    for (const auto name : nv::common::runner_variables) env.push_back({std::string(name), std::nullopt});
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.push_back({name, nv::common::utf8_of(temp)});
    nv::platform::Process suite = nv::platform::Process::start({NV_NATIVE_VESK, {}, env});
    suite.stdin_pipe().close();
    const nv::harness::Outcome run = nv::harness::wait_with_output(suite);
    const std::string report = run.stdout_bytes.str();

    EXPECT_EQ(run.exit_code(), 0) << report << run.stderr_bytes.str();
    EXPECT_NE(report.find("test result: ok."), std::string::npos) << report;
    std::error_code error;
    const auto left = nv::platform::list_folder(temp, error);
    EXPECT_FALSE(error) << error.message();
    std::string names;
    for (const auto& entry : left) names += " " + nv::common::utf8_of(entry.path.filename());
    EXPECT_TRUE(left.empty()) << "left in the temporary folder:" << names;
}

}  // namespace
