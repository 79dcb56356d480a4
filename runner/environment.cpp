#include "runner/environment.hpp"

#include "platform/system.hpp"

#include <cstdint>

namespace nv::runner {

EnvLookup process_environment() {
    return [](std::string_view name) { return nv::platform::get_env(name); };
}

namespace {

// How many continuation bytes follow a lead byte, and the smallest code point
// that may be written with that many (anything below is an overlong form).
struct LeadByte {
    int continuation_bytes;
    std::uint32_t initial_bits;
    std::uint32_t smallest;
};

std::optional<LeadByte> classify_lead(unsigned char byte) {
    if (byte < 0x80) return LeadByte{0, byte, 0};
    if ((byte & 0xE0) == 0xC0) return LeadByte{1, byte & 0x1Fu, 0x80};
    if ((byte & 0xF0) == 0xE0) return LeadByte{2, byte & 0x0Fu, 0x800};
    if ((byte & 0xF8) == 0xF0) return LeadByte{3, byte & 0x07u, 0x10000};
    return std::nullopt;  // a stray continuation byte or 0xF8..0xFF
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = classify_lead(static_cast<unsigned char>(bytes[i]));
        if (!lead) return false;
        if (bytes.size() - i - 1 < static_cast<std::size_t>(lead->continuation_bytes)) return false;
        std::uint32_t code_point = lead->initial_bits;
        for (int k = 1; k <= lead->continuation_bytes; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        if (code_point < lead->smallest) return false;                  // overlong
        if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;  // surrogate
        if (code_point > 0x10FFFF) return false;
        i += 1 + static_cast<std::size_t>(lead->continuation_bytes);
    }
    return true;
}

std::optional<std::string> get_unicode(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace nv::runner
