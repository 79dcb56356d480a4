// The record format that fault_vesk writes and the fault table reads: every
// text comes back byte for byte, and a damaged file is refused, not guessed at.
#include "selftest/faults/invocation_record.hpp"

#include <gtest/gtest.h>

namespace nv::faults {
namespace {

TEST(RecordFormat, EveryByteSurvivesEscaping) {
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
    const std::string escaped = escape(all_bytes);
    EXPECT_EQ(escaped.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(unescape(escaped), all_bytes);
}

TEST(RecordFormat, RecordsComeBackInOrderWithTheirListings) {
    InvocationRecord first;
    first.args = {"deliver", "to someone", ""};
    first.env = {{"HOME", "/tmp/a b"}, {"VESK_SESSION_ID", std::nullopt}};
    first.home_listing = std::vector<HomeEntry>{{".claude", true, ""}, {".claude/x y", false, "line\n\\ end"}};
    InvocationRecord second;
    second.args = {"list"};
    second.env = {{"HOME", ""}};

    const auto decoded = decode_records(encode(first) + encode(second));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].args, first.args);
    EXPECT_EQ(decoded[0].env, first.env);
    EXPECT_EQ(decoded[0].home_listing, first.home_listing);
    EXPECT_EQ(decoded[1].args, second.args);
    EXPECT_EQ(decoded[1].env, second.env);
    EXPECT_FALSE(decoded[1].home_listing.has_value());
}

TEST(RecordFormat, DamagedFilesAreRefused) {
    const std::string whole = encode(InvocationRecord{{"setup", "x"}, {{"HOME", "/h"}}, std::nullopt});
    for (const std::string& damaged : std::vector<std::string>{
             whole.substr(0, whole.size() - 1),       // cut inside the last line
             whole.substr(0, whole.size() - 4),       // no "end"
             "arg outside\n" + whole,                 // a line before any record
             "record\n" + whole,                      // a record inside a record
             "record\nfile a b\nend\n",               // a file without "listed"
             "record\narg bad\\q\nend\n",             // unknown escape
             "record\narg cut\\x4\nend\n",            // short hex escape
             "record\nset HOME\nend\n",               // a value missing
         }) {
        EXPECT_THROW(decode_records(damaged), std::runtime_error) << damaged;
    }
}

}  // namespace
}  // namespace nv::faults
