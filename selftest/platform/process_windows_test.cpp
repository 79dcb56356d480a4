// What is particular to starting children on Windows: environment names
// that match whatever their letter case, and batch files refused because
// they would run through the command interpreter.
#include "probe.hpp"

#include <gtest/gtest.h>

namespace nv::platform::selftest {
namespace {

struct EnvCase {
    const char* label;
    std::vector<EnvChange> changes;
    std::vector<std::string> names_read;      // asked of the child
    std::vector<std::string> expected_fields;  // "=value" or "!"
};

const EnvCase env_cases[] = {
    {"set_is_seen_under_any_case",
     {{"nv_Probe_Case", "x"}},
     {"NV_PROBE_CASE", "nv_probe_case", "nv_Probe_Case"},
     {"=x", "=x", "=x"}},
    {"later_set_in_other_case_replaces",
     {{"NV_PROBE_CASE", "first"}, {"nv_probe_case", "second"}},
     {"NV_PROBE_CASE", "nv_probe_case"},
     {"=second", "=second"}},
    {"remove_in_other_case_hides_inherited", {{"path", std::nullopt}}, {"PATH", "Path"}, {"!", "!"}},
    {"set_then_remove_in_other_case", {{"NV_PROBE_CASE", "x"}, {"Nv_Probe_case", std::nullopt}}, {"NV_PROBE_CASE"}, {"!"}},
    {"remove_then_set_in_other_case", {{"PATH", std::nullopt}, {"path", "C:\\only"}}, {"PATH"}, {"=C:\\only"}},
    {"non_ascii_value", {{"NV_PROBE_TEXT", "äöü €"}}, {"nv_probe_text"}, {"=äöü €"}},
    {"empty_value_is_set", {{"NV_PROBE_EMPTY", ""}}, {"NV_PROBE_EMPTY"}, {"="}},
};

class ChildEnvironmentNames : public ::testing::TestWithParam<EnvCase> {};

TEST_P(ChildEnvironmentNames, CompareWithoutRegardToCase) {
    std::vector<std::string> args{"env"};
    args.insert(args.end(), GetParam().names_read.begin(), GetParam().names_read.end());
    const ProbeRun run = run_probe(args, GetParam().changes);
    ASSERT_TRUE(run.status.success()) << run.status.describe();
    EXPECT_EQ(run.fields, GetParam().expected_fields);
}

INSTANTIATE_TEST_SUITE_P(Table, ChildEnvironmentNames, ::testing::ValuesIn(env_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// The system runs .bat and .cmd files through the command interpreter,
// which reinterprets the arguments; trailing dots and spaces are ignored in
// file names, so "run.bat. " is a batch file too. None of these files needs
// to exist: the refusal comes first.
class BatchFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(BatchFiles, AreRefusedWithAClearError) {
    LaunchOptions launch{GetParam(), {"a & b"}, {}};
    try {
        Process::spawn(launch);
        FAIL() << "started " << GetParam();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
        EXPECT_NE(std::string(error.what()).find("batch files (.bat, .cmd) run through the command interpreter"),
                  std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, BatchFiles,
                         ::testing::Values("C:\\tools\\run.bat", "C:\\tools\\run.CMD", "C:\\tools\\run.Bat.",
                                           "C:\\tools\\run.cmd . .", "C:\\tools\\run.bat  ",
                                           "C:\\tools with space\\run.cmd"));

TEST(BatchFilesControl, OnlyTheExtensionCounts) {
    // Not a batch file: the attempt to start it goes ahead and fails only
    // because the file does not exist.
    LaunchOptions launch{"C:\\nv-no-such-folder\\run.bat.exe", {}, {}};
    try {
        Process::spawn(launch);
        FAIL() << "started a program that does not exist";
    } catch (const std::system_error& error) {
        EXPECT_NE(error.code(), std::errc::invalid_argument) << error.what();
        EXPECT_EQ(std::string(error.what()).find("batch files"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace nv::platform::selftest
