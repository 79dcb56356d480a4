#include "runner/report/escape.hpp"

#include "common/hex.hpp"
#include "common/utf8.hpp"

namespace nv::runner {

namespace {

// "\u" and four lowercase hexadecimal digits (code <= 0xFFFF).
std::string unicode_escape(unsigned code) {
    std::string out = "\\u";
    common::append_hex_byte(out, static_cast<unsigned char>(code >> 8));
    common::append_hex_byte(out, static_cast<unsigned char>(code & 0xFF));
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        auto found = text.find(from, start);
        if (found == std::string::npos) break;
        result.append(text, start, found - start).append(to);
        start = found + from.size();
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

}  // namespace

// \b and \f short, the rest of the control characters as \u00NN, as the
// report format this follows writes them. Our vesk's files
// (vesk/flat_json.cpp) write \b and \f as \u00NN too; the two differ on
// purpose.
std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                out += unicode_escape(byte);
            else
                out += c;
        }
    }
    return out;
}

std::string xml_safe_text(std::string_view bytes) {
    const std::string text = common::utf8_lossy(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D) {
            out += unicode_escape(byte);
        } else if (byte == 0xEF && text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size() &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            // U+FFFE and U+FFFF: valid UTF-8, but not XML characters.
            out += unicode_escape(text[i + 2] == '\xBE' ? 0xFFFE : 0xFFFF);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string xml_attribute(std::string_view text) {
    std::string out;
    for (char c : xml_safe_text(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#xA;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string cdata(std::string_view text) {
    std::string body = xml_safe_text(text);
    replace_all(body, "]]>", "]]]]><![CDATA[>");
    replace_all(body, "<?", "<]]><![CDATA[?");
    // Every line feed ends a section and opens the next; a section these
    // steps open and close with nothing in between is left out. Splitting at
    // the line feeds, rather than searching the result for empty sections,
    // never mistakes a "<![CDATA[" that the text itself holds for one of ours.
    std::string out = "<![CDATA[";
    std::size_t start = 0;
    for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1) {
        const bool first = start == 0;
        if (first || end > start) out.append(first ? "" : "<![CDATA[").append(body, start, end - start).append("]]>");
        out += "&#xA;";
    }
    out.append(start == 0 ? "" : "<![CDATA[").append(body, start, std::string::npos).append("]]>");
    return out;
}

}  // namespace nv::runner
