// When an isolated home cannot be made or its files cannot be written, the
// failure says which path and which operation, in the error's diagnostic
// form; the check's own wording around it stays as it was.
#include "interrupt_paths.hpp"
#include "selftest/faults/suite_run.hpp"

#include "common/utf8_path.hpp"
#include "harness/checks.hpp"
#include "harness/home_path.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The failure text a must-succeed step raises for `step`.
template <class Step>
std::string failure_of(Step step) {
    try {
        nv::harness::must(step);
    } catch (const nv::context::TestFailure& failure) {
        return failure.message();
    }
    return "(no failure)";
}

class HomeErrors : public ::testing::Test {
protected:
    nv::platform::TempDir scratch = nv::platform::TempDir::create("nv-home-errors-");
};

TEST_F(HomeErrors, WritingAFileNamesTheFileAndTheOperation) {
    const fs::path file = scratch.path() / "missing" / "settings.json";
    const std::string message = failure_of([&] { nv::harness::write_file(file, "{}"); });
    EXPECT_TRUE(message.starts_with("operation returned an unexpected error: ")) << message;
    EXPECT_NE(message.find("kind: not found"), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("; operation: cannot open file for writing; path: \"" + nv::common::utf8_of(file) + "\""))
        << message;
}

TEST_F(HomeErrors, CreatingFoldersNamesTheFolderAndTheOperation) {
    // A file where a folder has to go.
    std::ofstream(scratch.path() / "plain") << "x";
    const fs::path folder = scratch.path() / "plain" / ".claude";
    // Through the call the suite makes.
    const std::string message = failure_of([&] { nv::harness::files::create_directories(folder); });
    EXPECT_TRUE(message.starts_with("operation returned an unexpected error: ")) << message;
    EXPECT_NE(message.find("; operation: cannot create director"), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + nv::common::utf8_of(folder) + "\""), std::string::npos) << message;
}

TEST_F(HomeErrors, AStepWithAContextKeepsItInFront) {
    const fs::path file = scratch.path() / "missing" / "LIVE_AGENT_IDS.json";
    std::string message = "(no failure)";
    try {
        nv::harness::must("seeding the home", [&] { nv::harness::write_file(file, "{}"); });
    } catch (const nv::context::TestFailure& failure) {
        message = failure.message();
    }
    EXPECT_TRUE(message.starts_with("seeding the home: ")) << message;
    EXPECT_NE(message.find("path: \"" + nv::common::utf8_of(file) + "\""), std::string::npos) << message;
}

// The suite itself, with the system's temporary directory unusable: the
// first test fails at its isolated home, and says where and what.
struct TempCase {
    std::string name;
    std::string kind;  // the error kind the system gives
    void (*prepare)(const fs::path& temp);
};

void PrintTo(const TempCase& row, std::ostream* out) { *out << row.name; }

class UnusableTempDir : public HomeErrors, public ::testing::WithParamInterface<TempCase> {};

TEST_P(UnusableTempDir, TheHomeFailureNamesTheFolderAndTheOperation) {
    const TempCase& row = GetParam();
    const fs::path temp = scratch.path() / "temp";
    row.prepare(temp);
    // Whom permissions do not stop (root) can write there all the same.
    if (std::ofstream(temp / "probe")) {
        fs::remove(temp / "probe");
        fs::permissions(temp, fs::perms::owner_all);
        GTEST_SKIP() << "this user can write into " << temp << " whatever its permissions";
    }
    struct Writable {
        fs::path folder;
        ~Writable() {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, ignored);
        }
    } restore{temp};
    std::vector<nv::platform::EnvChange> env = nv::faults::suite_environment({"", "", ""});
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.push_back({name, temp.string()});
    const nv::harness::Outcome run = nv::faults::run_suite(fault_suite, {"--exact", "native_list_empty"}, env);
    SCOPED_TRACE("report:\n" + run.stdout_bytes.str() + "errors:\n" + run.stderr_bytes.str());

    EXPECT_EQ(run.exit_code(), 101);
    const std::string captured = nv::faults::captured_output(run.stdout_bytes.str(), "native_list_empty");
    EXPECT_NE(captured.find("\noperation returned an unexpected error: "), std::string::npos) << captured;
    EXPECT_NE(captured.find("kind: " + row.kind), std::string::npos) << captured;
    EXPECT_NE(captured.find("; operation: cannot create temporary directory; path: \"" +
                            nv::common::utf8_of(temp / "native_vesk-")),
              std::string::npos)
        << captured;
}

const std::vector<TempCase> temp_cases = {
    {"missing", "not found", [](const fs::path&) {}},
#ifndef _WIN32
    // What POSIX tells apart this way: a file where the folder should be,
    // and a folder we may not write into.
    {"a_file", "not a directory", [](const fs::path& temp) { std::ofstream(temp) << "x"; }},
    {"read_only", "permission denied",
     [](const fs::path& temp) {
         fs::create_directory(temp);
         fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_exec);
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTempDir, ::testing::ValuesIn(temp_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
