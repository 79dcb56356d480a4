#include "selftest/faults/invocation_record.hpp"

#include "platform/file_system.hpp"
#include "platform/shared_read.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nv::faults {

namespace fs = std::filesystem;

std::string escape(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == ' ') {
            escaped += "\\s";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string unescape(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        if (++i == text.size()) throw std::runtime_error("escape cut short in record text");
        switch (text[i]) {
            case '\\': plain += '\\'; break;
            case 's': plain += ' '; break;
            case 'n': plain += '\n'; break;
            case 'x': {
                const std::string digits(text.substr(i + 1, 2));
                if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
                    !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
                    throw std::runtime_error("bad hex escape in record text");
                }
                plain += static_cast<char>(std::stoi(digits, nullptr, 16));
                i += 2;
                break;
            }
            default: throw std::runtime_error("unknown escape in record text");
        }
    }
    return plain;
}

std::string encode(const InvocationRecord& record) {
    std::string text = "record\n";
    for (const auto& arg : record.args) text += "arg " + escape(arg) + "\n";
    for (const auto& [name, value] : record.env) {
        text += value ? "set " + name + " " + escape(*value) + "\n" : "unset " + name + "\n";
    }
    if (record.home_listing) {
        text += "listed\n";
        for (const auto& entry : *record.home_listing) {
            text += entry.is_directory ? "dir " + escape(entry.path) + "\n"
                                       : "file " + escape(entry.path) + " " + escape(entry.bytes) + "\n";
        }
    }
    return text + "end\n";
}

namespace {

// "<first> <rest>": a line's two escaped fields.
std::pair<std::string, std::string> two_fields(std::string_view fields) {
    const auto blank = fields.find(' ');
    if (blank == std::string_view::npos) throw std::runtime_error("record line lacks its second field");
    return {unescape(fields.substr(0, blank)), unescape(fields.substr(blank + 1))};
}

}  // namespace

std::vector<InvocationRecord> decode_records(std::string_view text) {
    std::vector<InvocationRecord> records;
    std::optional<InvocationRecord> open;
    while (!text.empty()) {
        const auto end_of_line = text.find('\n');
        if (end_of_line == std::string_view::npos) throw std::runtime_error("record file ends inside a line");
        const std::string_view line = text.substr(0, end_of_line);
        text.remove_prefix(end_of_line + 1);

        const auto blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
        if (key == "record") {
            if (open) throw std::runtime_error("record started inside another record");
            open.emplace();
            continue;
        }
        if (!open) throw std::runtime_error("record line outside a record: " + std::string(line));
        if (key == "end") {
            records.push_back(std::move(*open));
            open.reset();
        } else if (key == "arg") {
            open->args.push_back(unescape(rest));
        } else if (key == "set") {
            auto [name, value] = two_fields(rest);
            open->env[name] = value;
        } else if (key == "unset") {
            open->env[std::string(rest)] = std::nullopt;
        } else if (key == "listed") {
            open->home_listing.emplace();
        } else if (key == "dir" && open->home_listing) {
            open->home_listing->push_back({unescape(rest), true, {}});
        } else if (key == "file" && open->home_listing) {
            auto [path, bytes] = two_fields(rest);
            open->home_listing->push_back({path, false, bytes});
        } else {
            throw std::runtime_error("unexpected record line: " + std::string(line));
        }
    }
    if (open) throw std::runtime_error("record file ends inside a record");
    return records;
}

namespace {

// Through the platform's calls, which take the long form of a path on
// Windows: a home in a temporary folder with a long path is listed whole.
void list_below(const fs::path& home, const fs::path& folder, std::vector<HomeEntry>& entries) {
    for (const auto& item : platform::list_folder(folder)) {
        HomeEntry entry;
        const std::u8string relative = item.path.lexically_relative(home).generic_u8string();
        entry.path.assign(relative.begin(), relative.end());
        entry.is_directory = item.kind == platform::FileKind::folder;
        if (entry.is_directory) {
            list_below(home, item.path, entries);
        } else {
            entry.bytes = platform::read_file_shared(item.path);
        }
        entries.push_back(std::move(entry));
    }
}

}  // namespace

std::vector<HomeEntry> list_home(const fs::path& home) {
    std::vector<HomeEntry> entries;
    list_below(home, home, entries);
    std::ranges::sort(entries, {}, &HomeEntry::path);
    return entries;
}

bool home_is_recorded(const fs::path& record_file, std::string_view home) {
    std::ifstream file(record_file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    return text.find("\nset HOME " + escape(home) + "\n") != std::string::npos;
}

void append_record(const fs::path& record_file, const InvocationRecord& record) {
    const std::string text = encode(record);
    std::ofstream file;
    // Unbuffered: the whole record goes to the file in one write.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(record_file, std::ios::binary | std::ios::app);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw std::runtime_error("cannot append to the record file " + record_file.string());
}

}  // namespace nv::faults
