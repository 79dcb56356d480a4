// What only Windows does to files: a file that another process holds open
// without sharing deletion can be neither replaced nor removed. A short
// hold is waited out; a long one ends in the system's own error code (a
// sharing violation or access denied), not a generic I/O error. And the
// system's error texts come out as UTF-8.
#include "platform/error.hpp"
#include "platform/file_ops.hpp"
#include "platform/tempdir.hpp"
#include "file_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <sstream>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

constexpr int error_access_denied = 5;
constexpr int error_sharing_violation = 32;

using selftest::content;
using selftest::write;

bool is_hold(const std::error_code& error) {
    return error.category() == std::system_category() &&
           (error.value() == error_sharing_violation || error.value() == error_access_denied);
}

class HeldFile : public ::testing::Test {
protected:
    TempDir dir = TempDir::create("nv-held-file-");
    fs::path at(const char* name) const { return dir.path() / name; }
};

TEST_F(HeldFile, ReplacingItGivesUpWithTheSystemsOwnCode) {
    write(at("new"), "new");
    write(at("target"), "old");
    {
        std::ifstream holder(at("target"), std::ios::binary);  // shares reading and writing, not deletion
        ASSERT_TRUE(holder.is_open());
        try {
            replace_file(at("new"), at("target"));
            FAIL() << "replaced a file held open without delete sharing";
        } catch (const fs::filesystem_error& error) {
            EXPECT_TRUE(is_hold(error.code())) << error.code().value() << " " << error.what();
        }
    }
    EXPECT_EQ(content(at("target")), "old");
    EXPECT_EQ(content(at("new")), "new");
}

TEST_F(HeldFile, RemovingItGivesUpWithTheSystemsOwnCode) {
    write(at("target"), "x");
    std::ifstream holder(at("target"), std::ios::binary);
    ASSERT_TRUE(holder.is_open());
    const std::error_code error = remove_file(at("target"));
    EXPECT_TRUE(is_hold(error)) << error.value() << " " << error.message();
    EXPECT_TRUE(fs::exists(at("target")));
}

// The holder lets go once the replacement has begun; the replacement must
// not have taken the first refusal as final.
TEST_F(HeldFile, AShortHoldIsWaitedOut) {
    write(at("new"), "new");
    write(at("target"), "old");
    std::optional<std::ifstream> holder(std::in_place, at("target"), std::ios::binary);
    ASSERT_TRUE(holder->is_open());
    std::promise<void> started;
    auto replaced = std::async(std::launch::async, [&] {
        started.set_value();
        replace_file(at("new"), at("target"));
    });
    started.get_future().wait();
    holder.reset();
    EXPECT_NO_THROW(replaced.get());
    EXPECT_EQ(content(at("target")), "new");
}

TEST(SystemErrorText, IsUtf8WithoutTheTrailingLineBreak) {
    for (int code : {2, 5, 32, 109, 145}) {
        const std::string text = message_of(std::error_code(code, std::system_category()));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_NE(text.back(), '\n') << code;
        EXPECT_NE(text.back(), '\r') << code;
        EXPECT_NE(text.back(), '.') << code;
        // Valid UTF-8: converting it back and forth changes nothing.
        const std::u8string as_utf8(text.begin(), text.end());
        EXPECT_TRUE(fs::path(as_utf8).u8string() == as_utf8) << code;
    }
    EXPECT_NE(describe(std::error_code(2, std::system_category())).find("(os error 2, kind: not found)"),
              std::string::npos);
}

}  // namespace
}  // namespace nv::platform
