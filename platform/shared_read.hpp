// Reading a whole file without standing in the way of anyone who replaces or
// removes it meanwhile. Files that other processes publish by renaming a new
// version into place must be read this way: on Windows a file opened the
// usual way (fopen, fstreams) can be neither renamed over nor deleted until
// its reader closes it, so an ordinary read would make the writer fail.
//
// Only a regular file is read. What else may stand under a file's name (a
// FIFO, a device, a socket, a folder, a link to any of them) is refused
// before a byte is read: opening never waits (a FIFO without a writer would
// block an ordinary open for good), and nothing is read from what has no
// end (a link to /dev/zero). The path goes to the system in its long form
// on Windows (see file_system.hpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace nv::platform {

inline constexpr std::size_t no_size_limit = std::numeric_limits<std::size_t>::max();

// The file's bytes. Throws std::filesystem::filesystem_error with the
// system's reason, so a missing file compares equal to
// std::errc::no_such_file_or_directory; what is not a regular file compares
// equal to std::errc::invalid_argument (std::errc::is_a_directory for a
// folder), and a file of more than `size_limit` bytes to
// std::errc::file_too_large, its first `size_limit` bytes read at most.
std::string read_file_shared(const std::filesystem::path& path, std::size_t size_limit = no_size_limit);

}  // namespace nv::platform
