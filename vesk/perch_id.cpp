#include "vesk/perch_id.hpp"

#include "common/hex.hpp"

#include "platform/file_ops.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vesk {

namespace {

constexpr std::size_t max_id_length = 128;

// The part of a name Windows reads as a device name: the whole name up to
// its first dot, in any case (ASCII letters only: Windows compares these
// names without regard to their case).
std::string device_stem(std::string_view id) {
    std::string stem(id.substr(0, id.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

// Names Windows keeps for devices, in any case and with any extension.
bool is_reserved_device_name(std::string_view id) {
    static constexpr auto devices = std::to_array<std::string_view>({
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"});
    return std::find(devices.begin(), devices.end(), device_stem(id)) != devices.end();
}

// The further device names Windows keeps: port 0, and ports 1 to 3 written
// with the superscript digits of Latin-1 (UTF-8 here). Legal folder names
// everywhere else, so refused only on Windows.
bool is_windows_only_device_name(std::string_view id) {
    static constexpr auto devices = std::to_array<std::string_view>({
        "com0", "lpt0", "com\xc2\xb9", "com\xc2\xb2", "com\xc2\xb3", "lpt\xc2\xb9", "lpt\xc2\xb2", "lpt\xc2\xb3"});
    return std::find(devices.begin(), devices.end(), device_stem(id)) != devices.end();
}

}  // namespace

std::optional<std::string> perch_id_problem(std::string_view id) {
    if (id.empty()) return "it is empty";
    if (id == "." || id == "..") return "it names a folder step, not a folder";
    if (id.size() > max_id_length) return "it is longer than " + std::to_string(max_id_length) + " bytes";
    if (id.front() == '-') return "it starts with '-' and would read as an option";
    for (char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') return "it contains a path separator";
        if (byte < 0x20 || byte == 0x7f) return "it contains a control character";
        if (std::string_view(":<>\"|?*").find(c) != std::string_view::npos) {
            return std::string("it contains '") + c + "', which Windows does not allow in file names";
        }
    }
    // Windows drops trailing dots and blanks from file names, so "a." would
    // quietly become the perch "a".
    if (id.back() == '.' || id.back() == ' ') return "it ends with a dot or a blank";
    if (is_reserved_device_name(id)) return "it is a device name on Windows";
    return std::nullopt;
}

std::optional<std::string> windows_only_perch_id_problem(std::string_view id) {
    if (is_windows_only_device_name(id)) return "it is a device name on Windows";
    return std::nullopt;
}

std::optional<std::string> perch_id_problem_here(std::string_view id) {
    if (auto problem = perch_id_problem(id)) return problem;
    if (nv::platform::file_names_follow_windows_rules()) return windows_only_perch_id_problem(id);
    return std::nullopt;
}

std::string quoted_for_display(std::string_view id) {
    std::string text = "'";
    for (char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            nv::common::append_hex_byte(text, byte);
        } else {
            text += c;
        }
    }
    return text + "'";
}

}  // namespace vesk
