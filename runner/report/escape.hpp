// Escaping of text placed inside json strings and XML documents.
#pragma once

#include <string>
#include <string_view>

namespace nv::runner {

// Byte by byte: '"' and '\' get a backslash; backspace, tab, line feed, form
// feed and carriage return become \b \t \n \f \r; every other byte below
// 0x20, and 0x7F, becomes \u00XX (lower-case hex). All other bytes, those of
// non-ASCII characters included, stay as they are.
std::string json_escape(std::string_view text);

// A value for an XML attribute written between double quotes: "&" "<" '"'
// and the line feed become "&amp;" "&lt;" "&quot;" "&#xA;", so a document
// stays on one line. Characters XML 1.0 forbids anywhere (see
// xml_safe_text) are made visible first.
std::string xml_attribute(std::string_view text);

// `text` as CDATA sections: "]]>" is split as "]]]]><![CDATA[>", "<?" as
// "<]]><![CDATA[?", every line feed becomes "]]>&#xA;<![CDATA[", the empty
// sections "<![CDATA[]]>" these steps make are removed, and the result is
// enclosed in "<![CDATA[" and "]]>". Forbidden characters are made visible
// first (see xml_safe_text).
std::string cdata(std::string_view text);

// `bytes` read as UTF-8 (invalid sequences become U+FFFD), with every
// character that XML 1.0 allows nowhere, not even in CDATA, written as its
// json escape: the C0 controls but tab, line feed and carriage return
// (ESC becomes "\u001b"), and the non-characters U+FFFE and U+FFFF. Captured
// output holds whatever the tool under test printed, colour codes included,
// and the report must stay a well-formed document.
std::string xml_safe_text(std::string_view bytes);

}  // namespace nv::runner
