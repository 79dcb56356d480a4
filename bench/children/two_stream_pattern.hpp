// What the two-stream writer writes, for it and for the probe that checks
// its output: byte k of each stream is '!' + (k mod 251) mod 94, so a reader
// can prove that no byte was lost, doubled or moved.
#pragma once

#include <cstddef>
#include <string>

namespace nv::bench {

// About 1 MiB and a whole number of the pattern's 251-byte periods: the
// stream is this chunk over and over, each copy starting at a multiple of
// its size.
inline std::string two_stream_chunk() {
    constexpr std::size_t period = 251;
    std::string chunk(period * 4096, '\0');
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<char>('!' + k % period % 94);
    return chunk;
}

}  // namespace nv::bench
