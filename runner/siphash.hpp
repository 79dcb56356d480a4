// SipHash-1-3 (one compression round, three finalization rounds), the hash
// behind the runner's shuffle order.
#pragma once

#include <cstdint>
#include <string_view>

namespace nv::runner {

std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

}  // namespace nv::runner
