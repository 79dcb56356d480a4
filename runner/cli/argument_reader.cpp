#include "runner/cli/argument_reader.hpp"

#include <algorithm>
#include <string_view>

namespace nv::runner::cli {

std::optional<std::string> ReadArguments::value(OptionId id) const {
    const auto& given_values = values(id);
    if (given_values.empty()) return std::nullopt;
    return given_values.front();
}

namespace {

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string missing_value(std::string_view name) { return "Argument to option " + quoted(name) + " missing"; }
std::string unrecognized(std::string_view name) { return "Unrecognized option: " + quoted(name); }
std::string unexpected_value(std::string_view name) {
    return "Option " + quoted(name) + " does not take an argument";
}
std::string repeated(std::string_view name) { return "Option " + quoted(name) + " given more than once"; }

const OptionDefinition* find_long(std::string_view name) {
    for (const auto& option : option_table()) {
        if (!option.long_name.empty() && option.long_name == name) return &option;
    }
    return nullptr;
}

const OptionDefinition* find_short(std::string_view character) {
    if (character.size() != 1) return nullptr;  // every short name is ASCII
    for (const auto& option : option_table()) {
        if (option.short_name != '\0' && option.short_name == character.front()) return &option;
    }
    return nullptr;
}

// The length of the UTF-8 character that starts with `lead`, so that an
// unknown non-ASCII short option is reported whole. Malformed bytes count
// one at a time.
std::size_t character_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Walks the arguments once; the first error ends the walk.
class Reader {
public:
    explicit Reader(std::span<const std::string> arguments) : arguments_(arguments) {}

    ArgumentReading run() {
        while (next_ < arguments_.size() && !result_.error) {
            const std::string& argument = arguments_[next_++];
            if (argument == "--") {
                take_rest_as_free();
            } else if (argument.size() <= 1 || argument.front() != '-') {
                result_.arguments.free_arguments.push_back(argument);
            } else if (argument.starts_with("--")) {
                read_long(std::string_view(argument).substr(2));
            } else {
                read_short_group(std::string_view(argument).substr(1));
            }
        }
        if (!result_.error) check_repetitions();
        return std::move(result_);
    }

private:
    void take_rest_as_free() {
        while (next_ < arguments_.size()) result_.arguments.free_arguments.push_back(arguments_[next_++]);
    }

    void read_long(std::string_view text) {
        const auto equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) attached = text.substr(equals + 1);

        const OptionDefinition* option = find_long(name);
        if (!option) return fail(unrecognized(name));
        if (!option->takes_value()) {
            if (attached) return fail(unexpected_value(name));
            return record(*option, "");
        }
        if (attached) return record(*option, *attached);
        take_next_as_value(*option, name);
    }

    void read_short_group(std::string_view group) {
        while (!group.empty()) {
            const std::size_t length =
                std::min(character_length(static_cast<unsigned char>(group.front())), group.size());
            const std::string_view character = group.substr(0, length);
            group.remove_prefix(length);

            const OptionDefinition* option = find_short(character);
            if (!option) return fail(unrecognized(character));
            if (!option->takes_value()) {
                record(*option, "");
                continue;
            }
            if (!group.empty()) return record(*option, group);
            return take_next_as_value(*option, character);
        }
    }

    void take_next_as_value(const OptionDefinition& option, std::string_view name_as_written) {
        if (next_ >= arguments_.size()) return fail(missing_value(name_as_written));
        record(option, arguments_[next_++]);
    }

    void record(const OptionDefinition& option, std::string_view value) {
        result_.arguments.occurrences[static_cast<std::size_t>(option.id)].emplace_back(value);
    }

    // Reported in the order of the option table, after everything was read,
    // so an unknown option or a missing value later on the line wins.
    void check_repetitions() {
        for (const auto& option : option_table()) {
            if (!option.may_repeat && result_.arguments.values(option.id).size() > 1) {
                return fail(repeated(option.display_name()));
            }
        }
    }

    void fail(std::string message) { result_.error = std::move(message); }

    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    ArgumentReading result_;
};

}  // namespace

ArgumentReading read_arguments(std::span<const std::string> arguments) { return Reader(arguments).run(); }

}  // namespace nv::runner::cli
