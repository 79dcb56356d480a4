// Files in a perch that someone else holds open while vesk wants them gone
// (on Windows a reader, a scanner or an indexer can do that): a delivered
// message whose file cannot be removed is never printed again, and a perch
// with an open file inside still ends when stopped.
#include "vesk/mailbox.hpp"

#include "vesk_home.hpp"

#include "common/deadline.hpp"
#include "platform/file_system.hpp"

#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using selftest::VeskHome;

constexpr std::chrono::seconds hang_guard{20};

// The one message file waiting in `inbox`.
fs::path only_message(const fs::path& inbox) {
    std::vector<fs::path> messages;
    for (const auto& entry : nv::platform::list_folder(inbox))
        if (entry.path.extension() == ".msg") messages.push_back(entry.path);
    if (messages.size() != 1) throw std::runtime_error("expected exactly one message file");
    return messages.front();
}

// A poll lets go of a message it printed by removing its file; someone who
// holds that file open at that moment (Windows: no deletion then) must not
// make it go back to the inbox, nor out through a later poll.
TEST(HeldFiles, AMessageWhoseFileCannotBeRemovedIsNeverHandedOutAgain) {
    VeskHome home;
    ASSERT_EQ(home.run({"setup", "recvr"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "recvr", "first"}, "first message\n").code, 0);
    const fs::path inbox = home.veskery().inbox("recvr");
    const fs::path claimed = home.veskery().claimed("recvr");
    {
        InboxClaim claim(inbox, claimed);
        const auto taken = claim.take(read_inbox(inbox));
        ASSERT_EQ(taken.size(), 1u);
        // Opened the ordinary way: shares reading and writing, not deletion.
        std::ifstream holder(taken[0].file, std::ios::binary);
        ASSERT_TRUE(holder.is_open());
        claim.finish(taken[0]);
        // The claim ends while the file is still held: nothing goes back.
    }
    EXPECT_TRUE(read_inbox(inbox).messages.empty());
    EXPECT_TRUE(read_claimed(claimed).empty());

    // Let go of: the next poll prints only what came since.
    ASSERT_EQ(home.run({"deliver", "recvr", "second"}, "second message\n").code, 0);
    const auto second_poll = home.run({"poll", "recvr", "--once"});
    EXPECT_EQ(second_poll.code, 0) << second_poll.err;
    EXPECT_EQ(second_poll.out, "second message\n__REPLY_TO__:second\n");
    EXPECT_TRUE(VeskHome::file_names(inbox).empty());
}

TEST(HeldFiles, StoppingAPerchWithAnOpenFileInsideEndsIt) {
    VeskHome home;
    ASSERT_EQ(home.run({"setup", "held"}).code, 0);
    ASSERT_EQ(home.run({"deliver", "held", "someone"}, "waiting\n").code, 0);
    std::optional<std::ifstream> holder(std::in_place, only_message(home.perch("held") / "inbox"), std::ios::binary);
    ASSERT_TRUE(holder->is_open());

    auto stop = std::async(std::launch::async, [&] { return home.run({"stop", "held"}); });
    // The holder lets go once the perch no longer looks set up (the ready
    // marker is the first thing a stop takes), as a reader would after its
    // read; the stop must still end the perch.
    nv::common::wait_until([&] { return !fs::exists(home.perch("held") / "ready"); }, hang_guard,
                           std::chrono::milliseconds(2));
    holder.reset();
    const auto result = stop.get();
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("STOPPED:held"), std::string::npos) << result.err;
    EXPECT_FALSE(home.veskery().has_perch("held"));
    EXPECT_EQ(home.run({"list", "--all"}).out, "");
}

}  // namespace
}  // namespace vesk
