// The registry entry: everything the runner knows about one test, fixed when
// the executable is built.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace nv::runner {

enum class TestKind { unit, integration, documentation, unknown };

// What a test must do to pass when it is expected to fail.
struct ExpectedFailure {
    enum class Kind { none, any, containing };
    Kind kind = Kind::none;
    std::string_view text;  // with Kind::containing: the message must contain it
};

// Runs the test's body. A test fails by throwing (see context/failure.hpp);
// returning means success.
using RunFunction = void (*)();

struct TestEntry {
    std::string_view name;
    bool ignored = false;
    std::optional<std::string_view> ignore_reason;
    std::string_view source_file;
    unsigned start_line = 0;
    unsigned start_col = 0;
    unsigned end_line = 0;
    unsigned end_col = 0;
    ExpectedFailure expected_failure;
    // The entry's record has these flags; no entry of this suite sets them,
    // so nothing in the runner reads them.
    bool compile_fail = false;
    bool no_run = false;
    TestKind kind = TestKind::integration;
    RunFunction run = nullptr;
};

using Registry = std::span<const TestEntry>;

// How a suite declares a test, which the help text names: the form as it is
// written and the file that holds the declarations. A suite that gives none
// gets no such line.
struct TestDeclaration {
    std::string_view form;  // "TC(name)"
    std::string_view file;  // "tests/native_vesk.cpp"
};

}  // namespace nv::runner
