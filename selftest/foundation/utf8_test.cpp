#include "harness/utf8.hpp"

#include <gtest/gtest.h>

namespace nv::harness {
namespace {

constexpr const char* fffd = "\xEF\xBF\xBD";

struct LossyCase {
    std::string bytes;
    std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    const LossyCase cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                       // valid two-byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                         // valid four-byte
        {"a\x80" "b", std::string("a") + fffd + "b"},                     // lone continuation
        {"\xC3", fffd},                                                   // truncated at end
        {"\xE2\x82", fffd},                                               // truncated three-byte: one replacement
        {"\xE2\x82z", std::string(fffd) + "z"},
        {"\xED\xA0\x80", std::string(fffd) + fffd + fffd},                // surrogate: each byte
        {"\xC0\xAF", std::string(fffd) + fffd},                           // overlong
        {"\xF4\x90\x80\x80", std::string(fffd) + fffd + fffd + fffd},     // above U+10FFFF
        {"\xFF\xFE", std::string(fffd) + fffd},
        {"\r\n", "\r\n"},                                                 // line endings unchanged
    };
    for (const LossyCase& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << "input bytes: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace nv::harness
