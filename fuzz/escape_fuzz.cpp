// Escaping for the json and XML reports, on arbitrary bytes.
//
// Input: any bytes (the text a test under the runner might print).
//
// Properties, each checked by reading the escaped text back the way a json
// or XML reader would:
//   json_escape:   no raw control byte; unescaping gives the input back.
//   xml_safe_text: valid UTF-8 holding only characters XML allows.
//   xml_attribute: no raw '"', '<' or line feed, '&' only in references;
//                  reading it gives xml_safe_text of the input.
//   cdata:         well-formed CDATA sections and references; reading them
//                  gives xml_safe_text of the input.
#include "fuzz_input.hpp"

#include "common/utf8.hpp"
#include "runner/report/escape.hpp"

#include <optional>

namespace {

using nv::fuzz::property_broken;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes a json string body stands for. json_escape only writes \u
// escapes below 0x80, so each stands for one byte.
std::optional<std::string> json_unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\') {
            if (c == '"') return std::nullopt;
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (text.size() - i < 5) return std::nullopt;
            int code = 0;
            for (std::size_t k = 1; k <= 4; ++k) {
                const int digit = hex_digit(text[i + k]);
                if (digit < 0) return std::nullopt;
                code = code * 16 + digit;
            }
            if (code >= 0x80) return std::nullopt;
            out += static_cast<char>(code);
            i += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

// A character reference or one of XML's five named entities at the start of
// `text`, as UTF-8; `length` gets how much of `text` it took.
std::optional<std::string> reference(std::string_view text, std::size_t& length) {
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos) return std::nullopt;
    length = end + 1;
    const std::string_view name = text.substr(1, end - 1);
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "apos") return "'";
    if (name.size() < 3 || name[0] != '#' || name[1] != 'x') return std::nullopt;
    unsigned code = 0;
    for (char c : name.substr(2)) {
        const int digit = hex_digit(c);
        if (digit < 0 || code > 0x10FFFF) return std::nullopt;
        code = code * 16 + static_cast<unsigned>(digit);
    }
    if (code != 0xA) return std::nullopt;  // the only one our writers make
    return "\n";
}

// Reads XML text: element content (CDATA sections, references, plain
// characters) or, without CDATA, an attribute value between double quotes.
// Empty when it is not well-formed.
std::optional<std::string> read_character_data(std::string_view text, bool allow_cdata) {
    constexpr std::string_view open = "<![CDATA[";
    constexpr std::string_view close = "]]>";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (allow_cdata && text.substr(i).starts_with(open)) {
            const std::size_t end = text.find(close, i + open.size());
            if (end == std::string_view::npos) return std::nullopt;
            out.append(text.substr(i + open.size(), end - i - open.size()));
            i = end + close.size();
        } else if (text[i] == '&') {
            std::size_t length = 0;
            const auto decoded = reference(text.substr(i), length);
            if (!decoded) return std::nullopt;
            out += *decoded;
            i += length;
        } else if (text[i] == '<' || (!allow_cdata && (text[i] == '"' || text[i] == '\n'))) {
            return std::nullopt;
        } else if (allow_cdata && text.substr(i).starts_with(close)) {
            return std::nullopt;  // "]]>" may not stand in element content
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool has_only_xml_characters(const std::string& text) {
    if (!nv::common::is_valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
        if (byte == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = nv::fuzz::as_text(data, size);

    const std::string json = nv::runner::json_escape(input);
    for (char c : json) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) property_broken("a raw control byte in json", json);
    }
    if (json_unescape(json) != std::string(input)) property_broken("json_escape does not read back as its input", json);

    const std::string safe = nv::runner::xml_safe_text(input);
    if (!has_only_xml_characters(safe)) property_broken("xml_safe_text left a character XML forbids", safe);

    const std::string attribute = nv::runner::xml_attribute(input);
    if (read_character_data(attribute, false) != safe)
        property_broken("xml_attribute does not read back as the safe text", attribute);

    const std::string sections = nv::runner::cdata(input);
    if (!sections.starts_with("<![CDATA[") || !sections.ends_with("]]>"))
        property_broken("cdata is not enclosed in a section", sections);
    if (read_character_data(sections, true) != safe)
        property_broken("cdata does not read back as the safe text", sections);
    return 0;
}
