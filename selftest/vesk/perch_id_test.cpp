// Which perch ids are accepted: every id names a folder in the veskery, so
// none may reach outside it or mean something else on another system.
#include "vesk/perch_id.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(PerchId, AcceptsPlainNames) {
    for (const char* id : {"testid", "recvr", "testbird-w1", "a", "A.b_c-9", "con-job", "nulls", "x y",
                           "gr\xc3\xbc\xc3\x9f"}) {
        EXPECT_EQ(perch_id_problem(id), std::nullopt) << id;
    }
    EXPECT_EQ(perch_id_problem(std::string(128, 'a')), std::nullopt);
}

struct BadId {
    std::string id;
    const char* reason;  // a part of the explanation
};

TEST(PerchId, RejectsIdsThatCouldLeaveTheVeskeryOrMisbehave) {
    const BadId cases[] = {
        {"", "empty"},
        {".", "folder step"},
        {"..", "folder step"},
        {"a/b", "path separator"},
        {"../escape", "path separator"},
        {"/abs", "path separator"},
        {"a\\b", "path separator"},
        {"tab\there", "control character"},
        {"new\nline", "control character"},
        {std::string("nul\0byte", 8), "control character"},
        {"del\x7f", "control character"},
        {"c:drive", "':'"},
        {"a<b", "'<'"},
        {"a|b", "'|'"},
        {"a?b", "'?'"},
        {"a*b", "'*'"},
        {"a\"b", "'\"'"},
        {"trailing.", "ends with a dot"},
        {"trailing ", "ends with a dot or a blank"},
        {"-flag", "starts with '-'"},
        {".hidden", "starts with a dot, which would hide it"},
        {".a.b", "starts with a dot"},
        {"CON", "device name"},
        {"nul.txt", "device name"},
        {"Lpt1", "device name"},
        {std::string(129, 'a'), "longer than 128"},
    };
    for (const auto& c : cases) {
        const auto problem = perch_id_problem(c.id);
        ASSERT_TRUE(problem.has_value()) << quoted_for_display(c.id);
        EXPECT_NE(problem->find(c.reason), std::string::npos) << quoted_for_display(c.id) << ": " << *problem;
    }
}

// COM0, LPT0, the ports written with superscript digits, the console's
// CONIN$ and CONOUT$, and every device name with blanks before its
// extension (Windows drops them) are device names only on Windows: legal
// folder names elsewhere, so only Windows refuses them.
TEST(PerchId, DeviceNamesOnlyWindowsKeepsAreRefusedThereOnly) {
    for (const std::string id : {"COM0", "lpt0", "com0.txt", "COM\xc2\xb9", "com\xc2\xb2", "Com\xc2\xb3.log",
                                 "LPT\xc2\xb9", "lpt\xc2\xb2", "LPT\xc2\xb3", "con .txt", "nul .a", "aux .b",
                                 "PRN   .log", "Com1 .x", "lpt9 .y", "com0 .z", "CONIN$", "conout$", "Conin$.txt",
                                 "CONOUT$ .log"}) {
        EXPECT_EQ(perch_id_problem(id), std::nullopt) << id;
        const auto problem = windows_only_perch_id_problem(id);
        ASSERT_TRUE(problem.has_value()) << id;
        EXPECT_NE(problem->find("device name on Windows"), std::string::npos) << id << ": " << *problem;
    }
    // Neighbours that name no device: a port past 9, more after the digit,
    // a superscript that is not 1 to 3, the acute accent next to them.
    for (const std::string id : {"COM10", "com0x", "lpt1-2", "COM\xc2\xb9x", "COM\xe2\x81\xb4", "LPT\xc2\xb4",
                                 "testid", " con.txt", "con x.txt", "con_ .txt", "conin", "conout$x", "conin$$"}) {
        EXPECT_EQ(windows_only_perch_id_problem(id), std::nullopt) << id;
    }
}

TEST(PerchId, DisplayFormShowsControlCharactersAsEscapes) {
    EXPECT_EQ(quoted_for_display("plain"), "'plain'");
    EXPECT_EQ(quoted_for_display(std::string("a\nb\0c\x7f", 6)), "'a\\x0ab\\x00c\\x7f'");
}

}  // namespace
}  // namespace vesk
