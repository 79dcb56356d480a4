// Reading compiled terminal descriptions and finding them on disk.
#include <gtest/gtest.h>

#include <map>

#include "platform/tempdir.hpp"
#include "runner/colour/terminfo.hpp"
#include "runner/colour/terminfo_search.hpp"
#include "common/utf8_path.hpp"
#include "terminfo_builder.hpp"

namespace nv::runner::selftest {
namespace {

using runner::colour::NumberCap;
using runner::colour::parse_terminfo;
using runner::colour::StringCap;
using runner::colour::TerminfoFormatError;

// The parameter picks the number layout: false for the 16-bit numbers, true for the 32-bit ones. A
// test written against this fixture runs once for each, so it must hold in both.
class TerminfoLayouts : public testing::TestWithParam<bool> {};

// Writes one description and reads it back, expecting the same answers from both layouts. Absent
// and cancelled entries both come back as nullopt, so a caller cannot tell them apart; the
// messages on the checks say which of the two is meant.
TEST_P(TerminfoLayouts, ReadsNamesBooleansNumbersAndStrings) {
    TerminfoSource source;
    source.names = "xt|xterm-ish|the long description";
    source.booleans = {{0, true}, {2, true}};  // three booleans: the odd count needs the alignment byte
    // Index 1 is left out on purpose and must read as absent, while -2 at index 2 must read as
    // cancelled. The highest index, 13, is the colour count and makes the table 14 entries long.
    source.numbers = {{0, 80}, {2, -2}, {13, 256}};
    // Index 131 is written as cancelled and asked for below as sgr. The op string is not given at
    // all, which covers the absent case.
    source.strings = {{39, "\x1b(B\x1b[m"}, {131, std::nullopt}, {359, "\x1b[3%p1%dm"}, {360, "\x1b[4%p1%dm"}};
    source.extended_numbers = GetParam();

    const auto d = parse_terminfo(compile_terminfo(source));
    EXPECT_EQ(d.names, (std::vector<std::string>{"xt", "xterm-ish", "the long description"}));
    EXPECT_EQ(d.booleans, (std::vector<bool>{true, false, true}));
    // ASSERT rather than EXPECT, because the checks below index the vector directly and a shorter
    // table would make them read past its end.
    ASSERT_EQ(d.numbers.size(), 14u);
    EXPECT_EQ(d.numbers[0], 80);
    EXPECT_EQ(d.numbers[1], std::nullopt) << "absent";
    EXPECT_EQ(d.numbers[2], std::nullopt) << "cancelled";
    EXPECT_EQ(d.number(NumberCap::colors), 256);
    EXPECT_EQ(d.string(StringCap::sgr0), "\x1b(B\x1b[m");
    EXPECT_EQ(d.string(StringCap::sgr), std::nullopt) << "cancelled";
    EXPECT_EQ(d.string(StringCap::op), std::nullopt) << "absent";
    EXPECT_EQ(d.string(StringCap::setaf), "\x1b[3%p1%dm");
    EXPECT_EQ(d.string(StringCap::setab), "\x1b[4%p1%dm");
}

// The generator gives the two instances readable names in place of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Both, TerminfoLayouts, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ExtendedNumbers" : "Legacy"; });

// 0x1000000 is 16777216, or 2 to the power 24, which 16 bits cannot hold. It comes back whole only
// if the reader takes four bytes for each number, so the test sets extended_numbers.
TEST(TerminfoExtendedNumbers, HoldValuesBeyondSixteenBits) {
    TerminfoSource source;
    source.numbers = {{13, 0x1000000}};
    source.extended_numbers = true;
    EXPECT_EQ(parse_terminfo(compile_terminfo(source)).number(NumberCap::colors), 0x1000000);
}

// The only string is at index 39, so the string table ends far short of setaf at 359, and there
// are no numbers at all. Asking beyond a table must give nullopt rather than an error or a read
// outside it.
TEST(TerminfoShortTables, CapabilitiesBeyondTheTablesAreAbsent) {
    TerminfoSource source;
    source.strings = {{39, "R"}};
    const auto d = parse_terminfo(compile_terminfo(source));
    EXPECT_EQ(d.string(StringCap::setaf), std::nullopt);
    EXPECT_EQ(d.number(NumberCap::colors), std::nullopt);
}

// Bytes that follow the string table must neither make the reader fail nor change what the
// standard tables say. A reader that insisted on the file ending with its string table would fail
// here.
TEST(TerminfoExtendedSection, TrailingUserCapabilitiesAreIgnored) {
    TerminfoSource source;
    source.strings = {{39, "R"}};
    std::string bytes = compile_terminfo(source);
    // The length is given because the literal contains NULs; without it the string would end after
    // its first byte.
    bytes += std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    EXPECT_EQ(parse_terminfo(bytes).string(StringCap::sgr0), "R");
}

// One damaged file and a fragment of the message it must be refused with. The label becomes part
// of the test's name, so it has to be unique and made of letters, digits or underscores. The bytes
// are a std::string so that they can hold NULs.
struct BadFileCase {
    const char* label;
    std::string bytes;
    const char* message_part;
};

class TerminfoBadFiles : public testing::TestWithParam<BadFileCase> {};

// Only TerminfoFormatError is caught. A different exception escapes to GoogleTest and fails the
// test, so the type of the error is checked along with its text.
TEST_P(TerminfoBadFiles, AreRejectedWithAClearMessage) {
    try {
        parse_terminfo(GetParam().bytes);
        FAIL() << "accepted a bad file";
    } catch (const TerminfoFormatError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos) << error.what();
    }
}

// The sound description that the damage cases start from and that the search tests install. The
// position of sgr0's offset, computed below, depends on the default names and on 13 being the
// highest number index: changing either here moves that offset, and the case that patches it would
// then damage something else.
std::string valid_file() {
    TerminfoSource source;
    source.numbers = {{13, 8}};
    source.strings = {{39, "reset"}, {359, "fg"}};
    return compile_terminfo(source);
}

// Where valid_file() keeps the string-table offset of sgr0: the 12-byte
// header, the names with their NUL (30), no booleans, 14 numbers of two
// bytes, then 39 offsets before sgr0's.
constexpr std::size_t sgr0_offset_position = 12 + 30 + 14 * 2 + 39 * 2;

// Overwrites as many bytes as the replacement has, so the length and all later positions stay as
// they were. The input is taken by value and the caller's string is left alone. A position past
// the end makes std::string::replace throw.
std::string with_bytes(std::string bytes, std::size_t at, std::string replacement) {
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

// All but the first two cases damage a valid file in one place, so that one check alone can refuse
// it. HeaderOnly keeps the 12 header bytes, which still promise tables. NegativeCount puts ff ff
// over a 16-bit count, which reads as -1. The last case writes 40 00, low byte first, so sgr0
// points at 64, while the string table holds only "reset" and "fg" with their NULs, 9 bytes. The
// explicit length of 2 keeps the NUL in that replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminfoBadFiles,
    testing::Values(BadFileCase{"Empty", "", "cut short"},
                    BadFileCase{"Text", "xterm-256color|xterm with 256 colors,\n", "magic number"},
                    BadFileCase{"HeaderOnly", valid_file().substr(0, 12), "cut short"},
                    BadFileCase{"TruncatedTable", valid_file().substr(0, valid_file().size() - 3), "cut short"},
                    BadFileCase{"NegativeCount", with_bytes(valid_file(), 6, std::string("\xff\xff", 2)), "negative"},
                    // Point sgr0 past the end of the string table.
                    BadFileCase{"OffsetOutsideTable",
                                with_bytes(valid_file(), sgr0_offset_position, std::string("\x40\x00", 2)),
                                "outside the string table"}),
    [](const auto& info) { return std::string(info.param.label); });

// Search order: a temporary tree stands in for every directory.
class TerminfoSearch : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with an empty tree and files
    // put there by one test are not seen by another.
    TerminfoSearch() : root_(platform::TempDir::create("nv-reports-terminfo")) {}

    // Only forms the path and creates nothing, so tests also use it to name directories that do
    // not exist, such as "missing" and "none".
    std::filesystem::path dir(const std::string& name) const { return root_.path() / name; }
    // Environment values are strings, so paths enter them as UTF-8. On Windows path::string()
    // would go through the narrow code page instead.
    static std::string text(const std::filesystem::path& path) { return common::utf8_of(path); }

    // Installs a valid description and returns the path it was written to, built in the same way
    // as the search should build it, so a test can compare the result of a lookup with it
    // directly.
    std::filesystem::path put(const std::string& dir_name, const std::string& subdir, const std::string& terminal) {
        install_terminfo(dir(dir_name), subdir, terminal, valid_file());
        return dir(dir_name) / subdir / terminal;
    }

    // The returned function owns the map, so it stays usable after this call. A name that is not
    // in the map counts as unset, which keeps the variables of the real environment out of the
    // search.
    runner::EnvLookup env(std::map<std::string, std::string> values) const {
        return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
            // The map's default comparison does not take a string_view, hence the temporary
            // string.
            auto found = values.find(std::string(name));
            if (found == values.end()) return std::nullopt;
            return found->second;
        };
    }

    platform::TempDir root_;
};

// Compares the list of directories only, so none of them has to exist on the machine. Without HOME
// its entry is dropped, and the other four keep their order.
TEST_F(TerminfoSearch, DefaultDirectoriesFollowHome) {
    using P = std::filesystem::path;
    EXPECT_EQ(runner::colour::terminfo_directories(env({{"HOME", "/home/me"}})),
              (std::vector<P>{"/home/me/.terminfo", "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                              "/boot/system/data/terminfo"}));
    EXPECT_EQ(runner::colour::terminfo_directories(env({})),
              (std::vector<P>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}));
}

TEST_F(TerminfoSearch, TerminfoComesFirstAndDirsReplaceTheDefaults) {
    using P = std::filesystem::path;
    // "/a::/b:" splits into "/a", an empty part, "/b" and another empty part. Each empty part
    // stands for /usr/share/terminfo at its own place in the order, and the repeat is kept. HOME
    // is set too, but adds nothing once TERMINFO_DIRS is there.
    EXPECT_EQ(runner::colour::terminfo_directories(
                  env({{"TERMINFO", "/mine"}, {"TERMINFO_DIRS", "/a::/b:"}, {"HOME", "/home/me"}})),
              (std::vector<P>{"/mine", "/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}));
    // Set but empty is not the same as unset: it is a single empty part and gives one directory,
    // not the default list.
    EXPECT_EQ(runner::colour::terminfo_directories(env({{"TERMINFO_DIRS", ""}})),
              (std::vector<P>{"/usr/share/terminfo"}));
}

// Both layouts hold the name in one directory: "x" is its first character and "78" is the
// hexadecimal code of 'x'. The letter folder must win.
TEST_F(TerminfoSearch, FirstCharacterDirectoryBeforeHexDirectory) {
    const auto letter = put("one", "x", "xt");
    put("one", "78", "xt");
    EXPECT_EQ(runner::colour::find_terminfo_file("xt", env({{"TERMINFO", text(dir("one"))}})), letter);
}

TEST_F(TerminfoSearch, HexDirectoryIsUsedWhenTheLetterOneIsMissing) {
    const auto hex = put("one", "78", "xt");
    EXPECT_EQ(runner::colour::find_terminfo_file("xt", env({{"TERMINFO", text(dir("one"))}})), hex);
    const auto upper = put("one", "41", "Ab");
    EXPECT_EQ(runner::colour::find_terminfo_file("Ab", env({{"TERMINFO", text(dir("one"))}})), upper)
        << "'A' is 41 in lower-case hexadecimal";
}

// Both layouts are tried in one directory before the next one is looked at. "early" has only the
// hexadecimal folder and "late" only the letter folder, so a search that tried all letter folders
// first would return the wrong file. The missing directory in front must simply be passed over.
TEST_F(TerminfoSearch, EarlierDirectoryWinsEvenWithTheHexLayout) {
    if (text(dir("early")).find(':') != std::string::npos)
        GTEST_SKIP() << "TERMINFO_DIRS is split at ':', so it cannot hold paths with a drive letter";
    const auto early = put("early", "78", "xt");
    put("late", "x", "xt");
    const auto lookup = env({{"TERMINFO_DIRS", text(dir("missing")) + ":" + text(dir("early")) + ":" +
                                                   text(dir("late"))}});
    EXPECT_EQ(runner::colour::find_terminfo_file("xt", lookup), early);
}

TEST_F(TerminfoSearch, TerminfoBeforeDirs) {
    const auto first = put("first", "x", "xt");
    put("second", "x", "xt");
    EXPECT_EQ(runner::colour::find_terminfo_file(
                  "xt", env({{"TERMINFO", text(dir("first"))}, {"TERMINFO_DIRS", text(dir("second"))}})),
              first);
}

// The name is one that no system is likely to install, because without TERMINFO_DIRS the system
// directories are searched as well and could otherwise answer in place of the test's own file.
TEST_F(TerminfoSearch, HomeTerminfoIsSearchedWithoutDirs) {
    const auto mine = put("home/.terminfo", "z", "zz-test-terminal");
    EXPECT_EQ(runner::colour::find_terminfo_file("zz-test-terminal", env({{"HOME", text(dir("home"))}})), mine);
    EXPECT_EQ(runner::colour::find_terminfo_file(
                  "zz-test-terminal", env({{"HOME", text(dir("home"))}, {"TERMINFO_DIRS", text(dir("none"))}})),
              std::nullopt)
        << "TERMINFO_DIRS replaces the home directory's .terminfo";
}

// The file is put at one/./x so that a careless search could reach it: "../one/x" starts with '.',
// which would give one/./../one/x, an existing file. The name has to be refused before a path is
// built from it.
TEST_F(TerminfoSearch, NamesThatAreNotOnePathComponentAreNotLookedUp) {
    put("one", ".", "x");
    const auto lookup = env({{"TERMINFO", text(dir("one"))}});
    for (const char* name : {"", ".", "..", "x/../x", "../one/x"})
        EXPECT_EQ(runner::colour::find_terminfo_file(name, lookup), std::nullopt) << name;
}

// Finding looks only at whether the file is there, while loading also parses it. A file that does
// not parse gives an empty result from load_terminfo, not an exception.
TEST_F(TerminfoSearch, DamagedFileMeansNoDescription) {
    install_terminfo(dir("one"), "b", "broken", "not a terminfo file");
    const auto lookup = env({{"TERMINFO", text(dir("one"))}});
    EXPECT_TRUE(runner::colour::find_terminfo_file("broken", lookup).has_value());
    EXPECT_FALSE(runner::colour::load_terminfo("broken", lookup).has_value());
}

// No compiled description is larger than 32 KiB: a larger file is not one,
// whatever it starts with (here a valid description, which the reader would
// take, padded out), and is refused without being read to its end.
TEST_F(TerminfoSearch, FilesOverThirtyTwoKibibytesAreRefused) {
    struct SizeCase {
        std::uintmax_t size;
        bool usable;
    };
    constexpr std::uintmax_t limit = 32 * 1024;
    // The limit is written out here and tied to the reader's constant, so changing that constant
    // stops the build instead of quietly moving the test's boundary with it.
    static_assert(runner::colour::largest_terminfo_file == limit);
    // Sizes on both sides of the boundary: 32767 and 32768 bytes are taken, 32769 and 65536 are
    // refused.
    const SizeCase cases[] = {{limit - 1, true}, {limit, true}, {limit + 1, false}, {2 * limit, false}};
    const auto lookup = env({{"TERMINFO", text(dir("sizes"))}});
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = valid_file();
        // Padding with NULs after a valid description leaves its tables untouched, so size is the
        // only thing that differs between the cases.
        bytes.resize(static_cast<std::size_t>(c.size), '\0');
        install_terminfo(dir("sizes"), "p", "padded", bytes);
        EXPECT_EQ(runner::colour::load_terminfo("padded", lookup).has_value(), c.usable);
    }
#ifndef _WIN32
    // A file far larger than memory (sparse, so it costs no disk): reading it
    // whole before judging it would never end well.
    std::error_code error;
    // Grows the file left by the last round. The shift is done in uintmax_t because 64 << 30 does
    // not fit in a 32-bit int. A file system that cannot make such a file skips the test rather
    // than failing it.
    std::filesystem::resize_file(dir("sizes") / "p" / "padded", std::uintmax_t{64} << 30, error);
    if (error) GTEST_SKIP() << "no sparse 64 GiB file here: " << error.message();
    EXPECT_FALSE(runner::colour::load_terminfo("padded", lookup).has_value());
#endif
}

// The values checked are the ones valid_file() writes at string 359 and number 13, which shows
// that the file's contents, and not just its presence, reach the caller.
TEST_F(TerminfoSearch, LoadReadsTheFoundFile) {
    put("one", "g", "good");
    const auto d = runner::colour::load_terminfo("good", env({{"TERMINFO", text(dir("one"))}}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->string(StringCap::setaf), "fg");
    EXPECT_EQ(d->number(NumberCap::colors), 8);
}

}  // namespace
}  // namespace nv::runner::selftest
