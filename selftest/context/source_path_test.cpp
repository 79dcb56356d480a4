// Source locations as failure notices and listings show them: relative to
// the project's folder with forward slashes, whatever form the compiler
// wrote the file's name in.
#include "context/source_path.hpp"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

namespace nv::context {
namespace {

struct SourcePathCase {
    const char* label;
    const char* file;
    const char* root;
    const char* shown;
};

class SourcePath : public ::testing::TestWithParam<SourcePathCase> {};

TEST_P(SourcePath, IsShownRelativeToTheProjectFolder) {
    const SourcePathCase& c = GetParam();
    EXPECT_EQ(project_relative(c.file, c.root), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SourcePath,
    ::testing::Values(
        SourcePathCase{"PosixAbsolute", "/src/nv/tests/native_vesk.cpp", "/src/nv", "tests/native_vesk.cpp"},
        // MSVC: backslashes, and the drive letter's case as it was typed.
        SourcePathCase{"WindowsBackslashes", R"(C:\src\nv\tests\native_vesk.cpp)", "C:/src/nv", "tests/native_vesk.cpp"},
        SourcePathCase{"WindowsOtherCase", R"(c:\Src\NV\harness\checks.hpp)", "C:/src/nv", "harness/checks.hpp"},
        SourcePathCase{"MixedSeparators", R"(C:/src/nv\runner/cli\help_text.cpp)", "C:/src/nv", "runner/cli/help_text.cpp"},
        // Only a whole folder name is a prefix.
        SourcePathCase{"SiblingFolder", "/src/nv2/tests/native_vesk.cpp", "/src/nv", "/src/nv2/tests/native_vesk.cpp"},
        SourcePathCase{"OutsideTheProject", "/usr/include/c++/12/thread", "/src/nv", "/usr/include/c++/12/thread"},
        SourcePathCase{"AlreadyRelative", "tests/native_vesk.cpp", "/src/nv", "tests/native_vesk.cpp"},
        // Relative to the build folder (inside the project's), where the
        // generator gives the compiler relative names.
        SourcePathCase{"FromTheBuildFolder", "../tests/native_vesk.cpp", "/src/nv", "tests/native_vesk.cpp"},
        SourcePathCase{"FromASubfolderOfTheBuild", "../../../selftest/runner/report/golden.cpp", "/src/nv",
                       "selftest/runner/report/golden.cpp"},
        SourcePathCase{"RelativeWithBackslashes", R"(..\..\tests\native_vesk.cpp)", "C:/src/nv", "tests/native_vesk.cpp"},
        SourcePathCase{"DotFirst", "./harness/checks.hpp", "/src/nv", "harness/checks.hpp"},
        // FetchContent with Unix Makefiles: relative to the consumer's build
        // folder, which holds the project.
        SourcePathCase{"FetchedIntoTheBuildFolder", "_deps/native_vesk-src/tests/native_vesk.cpp",
                       "/b/fetch/_deps/native_vesk-src", "tests/native_vesk.cpp"},
        SourcePathCase{"FetchedWithBackslashes", R"(_deps\native_vesk-src\tests\native_vesk.cpp)",
                       "C:/b/_deps/native_vesk-src", "tests/native_vesk.cpp"},
        SourcePathCase{"OneFolderInCommonIsAChance", "nv/tests/native_vesk.cpp", "/src/nv", "nv/tests/native_vesk.cpp"},
        SourcePathCase{"TheFolderItself", "/src/nv/", "/src/nv", "/src/nv/"},
        SourcePathCase{"Empty", "", "/src/nv", ""}),
    [](const ::testing::TestParamInfo<SourcePathCase>& info) { return std::string(info.param.label); });

// The folder the build compiled in: this very file, as the compiler names it.
TEST(SourcePathOfTheBuild, NamesThisTestFromTheProjectFolder) {
    EXPECT_EQ(project_relative(std::source_location::current().file_name()),
              "selftest/context/source_path_test.cpp");
    EXPECT_EQ(project_relative(__FILE__), "selftest/context/source_path_test.cpp");
}

}  // namespace
}  // namespace nv::context
