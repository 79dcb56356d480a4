// Our terminal description reader against tput, over every description
// installed on this machine: setaf with our three colour numbers, sgr0 (as
// the report would write it) and the colour count, byte for byte.
//
// Two known differences in how tput itself works are told apart from real
// disagreements:
//  - tput decides from the string whether a capability takes parameters. For
//    a setaf without "%p" (a monochrome setaf=^A) it takes our colour number
//    for the name of a further capability and fails; it is then asked again
//    without the number.
//  - A string without "%p" is printed by tput as written, while we expand
//    it: "%%" becomes "%", "%{0}%PA" sets a variable and prints nothing.
//    Those are counted as explained, not as agreements.
// tput refuses generic descriptions (the "gn" flag) altogether; they are
// counted but not compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "oracle_tools.hpp"
#include "runner/colour/parameterized_string.hpp"
#include "runner/colour/terminal_colours.hpp"
#include "runner/colour/terminfo_search.hpp"

namespace nv::runner::selftest {
namespace {

using runner::colour::CapParameter;
using runner::colour::NumberCap;
using runner::colour::StringCap;
using runner::colour::TerminfoDescription;

// Position of the "gn" (generic type) flag in the boolean table.
constexpr std::size_t generic_type_flag = 6;

struct InstalledEntry {
    std::filesystem::path dir;  // the terminfo directory it was found under
    std::string name;
    std::filesystem::path file;
};

// One entry per description file: aliases are links to the same file, and
// comparing them again would only repeat the same work.
std::vector<InstalledEntry> installed_entries() {
    std::vector<InstalledEntry> entries;
    std::set<std::filesystem::path> seen;
    for (const char* top : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(top, ec)) continue;
        for (const auto& sub : std::filesystem::directory_iterator(top, ec)) {
            if (!sub.is_directory(ec)) continue;
            for (const auto& file : std::filesystem::directory_iterator(sub.path(), ec)) {
                if (!file.is_regular_file(ec)) continue;
                const auto canonical = std::filesystem::canonical(file.path(), ec);
                if (ec || !seen.insert(canonical).second) continue;
                entries.push_back({top, file.path().filename().string(), file.path()});
            }
        }
    }
    return entries;
}

// What one side says a capability is: absent, or its bytes.
using Answer = std::optional<std::string>;

std::string show(const Answer& answer) {
    if (!answer) return "(absent)";
    std::string out;
    for (unsigned char c : *answer) {
        if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Answer tput(const InstalledEntry& entry, const std::string& capability, std::optional<std::string> argument = {}) {
    std::vector<std::string> args = {"-T", entry.name, capability};
    if (argument) args.push_back(*argument);
    const auto outcome =
        run_tool(*tput_path(), args, {}, {{"TERMINFO", entry.dir.string()}, {"TERMINFO_DIRS", std::nullopt}});
    if (outcome.exit_code() == 0) return outcome.stdout_bytes.str();
    if (argument && outcome.stderr_bytes.find("unknown terminfo capability '" + *argument + "'") != std::string::npos)
        return tput(entry, capability);
    return std::nullopt;
}

Answer our_setaf(const TerminfoDescription& d, std::int32_t colour) {
    auto text = d.string(StringCap::setaf);
    if (!text) return std::nullopt;
    const CapParameter parameter{colour};
    try {
        return runner::colour::strip_padding(runner::colour::expand_parameterized(*text, std::span(&parameter, 1)));
    } catch (const runner::colour::ExpansionError& error) {
        return std::string("(expansion error: ") + error.what() + ")";
    }
}

// The reset the report writes, when the description has an sgr0.
Answer our_sgr0(const TerminfoDescription& d) {
    if (!d.string(StringCap::sgr0)) return std::nullopt;
    return runner::colour::TerminalColours(d).reset();
}

bool printed_as_written(const TerminfoDescription& d, StringCap cap, const Answer& theirs) {
    auto text = d.string(cap);
    return text && theirs && text->find("%p") == std::string_view::npos &&
           *theirs == runner::colour::strip_padding(*text);
}

struct Tally {
    std::size_t compared = 0, agreed = 0, explained = 0, generic = 0, unreadable = 0;
    std::map<std::string, std::size_t> disagreements_by_capability;
    std::vector<std::string> explained_examples;
    std::vector<std::string> disagreement_examples;
};

void compare_entry(const InstalledEntry& entry, Tally& tally, std::mutex& lock) {
    const runner::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "TERMINFO") return entry.dir.string();
        return std::nullopt;
    };
    const auto description = runner::colour::load_terminfo(entry.name, env);
    if (!description) {
        std::lock_guard guard(lock);
        ++tally.unreadable;
        tally.disagreement_examples.push_back(entry.file.string() + ": not found or not readable by us");
        return;
    }
    const auto& flags = description->booleans;
    if (flags.size() > generic_type_flag && flags[generic_type_flag]) {
        std::lock_guard guard(lock);
        ++tally.generic;
        return;
    }

    struct Comparison {
        std::string label;
        std::optional<StringCap> cap;  // empty for the colour count
        Answer mine;
        Answer theirs;
    };
    std::vector<Comparison> comparisons;
    for (std::int32_t colour : {1, 2, 3})
        comparisons.push_back({"setaf " + std::to_string(colour), StringCap::setaf, our_setaf(*description, colour),
                               tput(entry, "setaf", std::to_string(colour))});
    comparisons.push_back({"sgr0", StringCap::sgr0, our_sgr0(*description), tput(entry, "sgr0")});
    // tput prints -1 for a description without a colour count.
    const auto colours = description->number(NumberCap::colors);
    comparisons.push_back(
        {"colors", std::nullopt, std::to_string(colours.value_or(-1)) + "\n", tput(entry, "colors")});

    std::lock_guard guard(lock);
    for (const auto& c : comparisons) {
        ++tally.compared;
        const std::string example =
            entry.file.string() + " " + c.label + ": ours " + show(c.mine) + ", tput " + show(c.theirs);
        if (c.mine == c.theirs) {
            ++tally.agreed;
        } else if (c.cap && printed_as_written(*description, *c.cap, c.theirs)) {
            ++tally.explained;
            tally.explained_examples.push_back(example);
        } else {
            ++tally.disagreements_by_capability[c.label];
            if (tally.disagreement_examples.size() < 20) tally.disagreement_examples.push_back(example);
        }
    }
}

TEST(TerminfoOracle, EveryInstalledDescriptionAgreesWithTput) {
    NV_REQUIRE_TOOL(tput_path(), "tput");
    const auto entries = installed_entries();
    if (entries.empty()) GTEST_SKIP() << "no terminal descriptions installed";

    // Two workers: most of the time goes into starting tput.
    Tally tally;
    std::mutex lock;
    auto work = [&](std::size_t first) {
        for (std::size_t i = first; i < entries.size(); i += 2) compare_entry(entries[i], tally, lock);
    };
    std::thread other(work, 1);
    work(0);
    other.join();

    const std::size_t disagreed = tally.compared - tally.agreed - tally.explained;
    std::cout << "terminfo oracle: " << entries.size() << " descriptions (" << tally.generic
              << " generic, not compared; " << tally.unreadable << " unreadable), " << tally.compared
              << " comparisons: " << tally.agreed << " agree, " << tally.explained
              << " differ only because tput prints strings without parameters as written, " << disagreed
              << " disagree\n";
    for (const auto& example : tally.explained_examples) std::cout << "  explained: " << example << "\n";
    for (const auto& [capability, count] : tally.disagreements_by_capability)
        std::cout << "  disagreements on " << capability << ": " << count << "\n";
    for (const auto& example : tally.disagreement_examples) std::cout << "  " << example << "\n";
    RecordProperty("descriptions", static_cast<int>(entries.size()));
    RecordProperty("comparisons", static_cast<int>(tally.compared));
    RecordProperty("agreements", static_cast<int>(tally.agreed));
    RecordProperty("explained", static_cast<int>(tally.explained));

    EXPECT_EQ(tally.unreadable, 0u);
    EXPECT_EQ(disagreed, 0u);
    EXPECT_GT(tally.agreed, tally.explained) << "nearly every description should agree outright";
}

}  // namespace
}  // namespace nv::runner::selftest
