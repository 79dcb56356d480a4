// What stands where a record or a message should be and is no regular file:
// a FIFO, a link to a device, a folder. Our vesk refuses each with a note
// and goes on with what it can read; none of them may make it wait for
// ever (a FIFO without a writer blocks an ordinary open) or read without
// end (/dev/zero). Each command runs as the built executable, bounded by a
// guard, so that a regression fails here instead of hanging the run.
#include "vesk_home.hpp"

#include "vesk/veskery.hpp"

#include "platform/durable_file.hpp"
#include "platform/file_system.hpp"
#include "platform/file_ops.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::VeskHome;

// Far above what any of these commands needs; it judges no speed.
constexpr std::chrono::milliseconds hang_guard{20000};

#ifndef _WIN32

void make_fifo(const fs::path& path) {
    nv::platform::remove_file(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// A message file of the inbox that sorts before any message sent now.
fs::path early_message(const VeskHome& home) { return home.perch("odd") / "inbox" / "00000000000000000001-odd.msg"; }

struct OddEntry {
    const char* name;
    void (*prepare)(const VeskHome& home);
    std::vector<std::string> command;
    int code;
    std::string out;   // all of standard output
    std::string note;  // a part of standard error
};

void PrintTo(const OddEntry& row, std::ostream* out) { *out << row.name; }

const OddEntry odd_entries[] = {
    {"fifo_record", [](const VeskHome& home) { make_fifo(home.perch("odd") / "info.json"); },
     {"list", "--all"}, 0, "odd\tunreadable\n", "vesk: cannot read perch 'odd': filesystem error: cannot read file: it is a FIFO, not a regular file"},
    {"record_linked_to_dev_zero",
     [](const VeskHome& home) {
         const fs::path record = home.perch("odd") / "info.json";
         nv::platform::remove_file(record);
         fs::create_symlink("/dev/zero", record);
     },
     {"list", "--all"}, 0, "odd\tunreadable\n", "vesk: cannot read perch 'odd': filesystem error: cannot read file: it is a device, not a regular file"},
    {"folder_for_record",
     [](const VeskHome& home) {
         const fs::path record = home.perch("odd") / "info.json";
         nv::platform::remove_file(record);
         nv::platform::create_folder(record);
     },
     {"list", "--all"}, 0, "odd\tunreadable\n", "vesk: cannot read perch 'odd': filesystem error: cannot read file: it is a folder"},
    {"record_too_large",
     [](const VeskHome& home) {
         nv::platform::write_file(home.perch("odd") / "info.json", std::string(record_size_limit + 1, ' '));
     },
     {"list", "--all"}, 0, "odd\tunreadable\n", "cannot read file: larger than the 4194304 bytes it may hold"},
    {"fifo_message_before_a_good_one", [](const VeskHome& home) { make_fifo(early_message(home)); },
     {"poll", "odd", "--once"}, 0, "GOOD\n__REPLY_TO__:sender\n",
     "vesk: leaving unreadable message '00000000000000000001-odd.msg' in the inbox: filesystem error: cannot read file: it is a FIFO, not a regular file"},
    {"folder_message_before_a_good_one",
     [](const VeskHome& home) { ASSERT_FALSE(nv::platform::create_folder(early_message(home))); },
     {"poll", "odd", "--once"}, 0, "GOOD\n__REPLY_TO__:sender\n",
     "vesk: leaving unreadable message '00000000000000000001-odd.msg' in the inbox: filesystem error: cannot read file: it is a folder"},
    {"message_linked_to_dev_zero",
     [](const VeskHome& home) { fs::create_symlink("/dev/zero", early_message(home)); },
     {"poll", "odd", "--once"}, 0, "GOOD\n__REPLY_TO__:sender\n", "it is a device, not a regular file"},
    // An inbox that is a FIFO cannot be listed: the poll ends with the
    // perch's damage named, not waiting for a message that cannot come.
    {"fifo_inbox",
     [](const VeskHome& home) {
         ASSERT_FALSE(nv::platform::remove_tree(home.perch("odd") / "inbox"));
         make_fifo(home.perch("odd") / "inbox");
     },
     {"poll", "odd", "--once"}, 1, "", "vesk: perch 'odd' has no inbox; 'vesk reboot odd' repairs it"},
};

class OddEntries : public ::testing::TestWithParam<OddEntry> {};

TEST_P(OddEntries, AreRefusedWithANoteAndNeverHang) {
    const OddEntry& row = GetParam();
    VeskHome home;
    ASSERT_EQ(home.run({"setup", "odd"}).code, 0);
    if (row.command[0] == "poll") {
        ASSERT_EQ(home.run({"deliver", "odd", "sender"}, "GOOD\n").code, 0);
    }
    row.prepare(home);
    if (::testing::Test::HasFatalFailure()) return;

    nv::platform::Process child = home.spawn(row.command);
    child.stdin_pipe().close();
    const auto status = selftest::wait_at_most(child, hang_guard);
    ASSERT_TRUE(status.has_value()) << "vesk " << row.command[0] << " hung";
    std::error_code error;
    const std::string out = child.stdout_pipe().read_to_end(error);
    const std::string err = child.stderr_pipe().read_to_end(error);
    EXPECT_EQ(status->code_or_minus_one(), row.code) << err;
    EXPECT_EQ(out, row.out) << err;
    EXPECT_NE(err.find(row.note), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Table, OddEntries, ::testing::ValuesIn(odd_entries),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace vesk
