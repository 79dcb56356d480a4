#include "runner/colour/colour_writer.hpp"

#include <array>
#include <optional>
#include <string>

#include "platform/console_colour.hpp"
#include "runner/colour/terminal_colours.hpp"
#include "runner/colour/terminfo_search.hpp"

namespace nv::runner::colour {

namespace {

constexpr std::array all_colours{Colour::red, Colour::green, Colour::yellow};

class EscapeColourWriter final : public ColourWriter {
public:
    explicit EscapeColourWriter(const TerminfoDescription& description) {
        TerminalColours colours(description);
        for (Colour colour : all_colours) foreground_[index(colour)] = colours.foreground(static_cast<int>(colour));
        reset_ = colours.reset();
    }

    void write(Output& out, std::string_view piece, Colour colour) override {
        const std::string& set = foreground_[index(colour)];
        std::string text;
        text.reserve(set.size() + piece.size() + reset_.size());
        text.append(set).append(piece).append(reset_);
        out.write(text);
    }

private:
    static std::size_t index(Colour colour) { return static_cast<std::size_t>(colour) - 1; }

    std::array<std::string, all_colours.size()> foreground_;
    std::string reset_;
};

class ConsoleColourWriter final : public ColourWriter {
public:
    void write(Output& out, std::string_view piece, Colour colour) override {
        // Everything written before has reached the console already (outputs
        // do not buffer), so only this piece takes the colour.
        console_.set_foreground(static_cast<int>(colour));
        try {
            out.write(piece);
        } catch (...) {
            console_.restore();
            throw;
        }
        console_.restore();
    }

private:
    platform::ConsoleColour console_;
};

}  // namespace

std::unique_ptr<ColourWriter> make_escape_colour_writer(const TerminfoDescription& description) {
    return std::make_unique<EscapeColourWriter>(description);
}

std::unique_ptr<ColourWriter> make_console_colour_writer() { return std::make_unique<ConsoleColourWriter>(); }

std::unique_ptr<ColourWriter> make_colour_writer(const EnvLookup& env) {
    std::optional<TerminfoDescription> description;
    if (auto terminal = env("TERM")) description = load_terminfo(*terminal, env);
    if (!description && env("MSYSCON") == std::optional<std::string>("mintty.exe")) description = mintty_description();
    // A Windows console that cannot be made to interpret the sequences
    // would show them as text: its attributes carry the colour instead.
    if (description && platform::escape_sequences_reach_terminal()) return make_escape_colour_writer(*description);
    return make_console_colour_writer();
}

}  // namespace nv::runner::colour
