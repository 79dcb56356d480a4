// Expansion of parameterized terminal strings ("\E[3%p1%dm") with arbitrary
// capabilities and parameters.
//
// Input: the capability, then up to nine parameters, separated by NUL bytes.
// A parameter that starts with "s" is the string after it; any other is a
// number (decimal, wrapped into 32 bits; not a number counts as 0).
//
// Properties: expansion returns a text or throws ExpansionError, nothing
// else; it is deterministic; removing padding never makes a text longer.
#include "fuzz_input.hpp"

#include "runner/colour/parameterized_string.hpp"

#include <optional>
#include <span>

using namespace nv::runner::colour;

namespace {

CapParameter parameter_from(const std::string& piece) {
    if (!piece.empty() && piece.front() == 's') return piece.substr(1);
    return static_cast<std::int32_t>(std::strtoll(piece.c_str(), nullptr, 10));
}

std::optional<std::string> expand(std::string_view capability, std::span<const CapParameter> parameters) {
    try {
        return expand_parameterized(capability, parameters);
    } catch (const ExpansionError& error) {
        if (std::string_view(error.what()).empty()) nv::fuzz::property_broken("an expansion error without a message");
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = nv::fuzz::split_at_nul(nv::fuzz::as_text(data, size));
    const std::string& capability = pieces.front();
    std::vector<CapParameter> parameters;
    for (std::size_t i = 1; i < pieces.size() && parameters.size() < 9; ++i)
        parameters.push_back(parameter_from(pieces[i]));

    const auto first = expand(capability, parameters);
    const auto again = expand(capability, parameters);
    if (first != again) nv::fuzz::property_broken("the same capability expanded differently", capability);
    if (strip_padding(capability).size() > capability.size())
        nv::fuzz::property_broken("removing padding made the text longer", capability);
    return 0;
}
