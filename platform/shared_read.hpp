// Reading a whole file without standing in the way of anyone who replaces or
// removes it meanwhile. Files that other processes publish by renaming a new
// version into place must be read this way: on Windows a file opened the
// usual way (fopen, fstreams) can be neither renamed over nor deleted until
// its reader closes it, so an ordinary read would make the writer fail.
#pragma once

#include <filesystem>
#include <string>

namespace nv::platform {

// The file's bytes. Throws std::filesystem::filesystem_error with the
// system's reason, so a missing file compares equal to
// std::errc::no_such_file_or_directory.
std::string read_file_shared(const std::filesystem::path& path);

}  // namespace nv::platform
