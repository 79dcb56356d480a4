// Files that must outlast a crash of the whole machine, not only of the
// program that wrote them: the content and the folder entry that names it are
// forced out to the disk before these calls return. Without that, a message
// reported as sent could still sit in the system's write cache when the power
// goes, and come back empty or not at all.
#pragma once

#include <filesystem>
#include <string_view>

namespace nv::platform {

// Creates `path`, which must not exist yet, holding `bytes`, and returns once
// the content is on disk. The file is opened so that others may read, rename
// and remove it meanwhile. Throws std::filesystem::filesystem_error; a file
// that was created before the failure is left for the caller to remove.
void write_new_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Creates `path`, or empties the file there, and writes `bytes` into it;
// not forced out to the disk. For files that nobody reads while they are
// written (a test's own seeds). Throws std::filesystem::filesystem_error.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Forces the entries of `folder` (names created in it, renamed into or out of
// it, removed from it) out to the disk. Throws
// std::filesystem::filesystem_error. File systems that keep no separate
// folder data to flush, or refuse to flush a folder, count as done.
void sync_folder(const std::filesystem::path& folder);

}  // namespace nv::platform
