// Files that other vesk processes may read at any moment are written under a
// temporary name in the same folder and then renamed into place, so a reader
// sees either the old file or the whole new one, never a part; and a writer
// killed at any moment leaves one of the two, plus at most a temporary file
// that no reader looks at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vesk {

// Writes `bytes` as `target`, replacing any file there, and returns once the
// new content and its name are on disk. Throws
// std::filesystem::filesystem_error (or std::system_error); on failure the
// temporary file is removed and `target` is left as it was. Once the rename
// has put the new file in place it is written, whatever follows: a folder
// that then cannot be flushed to disk is no failure (a caller that reported
// one would have its write done twice on a retry), and its error is returned
// for the caller to mention; empty when all is on disk.
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// write_file_atomically without the flush of the folder: the new content is
// on disk when it returns, its name only once the caller has flushed the
// folder (nv::platform::sync_folder), so that one flush serves every file
// written into one folder. Throws as write_file_atomically does.
void write_file_atomically_unflushed(const std::filesystem::path& target, std::string_view bytes);

// Removes the unfinished writes in `folder` (entries of another listing of
// it, given as `names`) whose writer has ended: a writer killed mid-write
// leaves its temporary file, which nobody else would ever remove. Errors
// are ignored; a temporary file whose writer is unknown stays.
void remove_abandoned_writes(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names);

// The whole content of a file, read without keeping others from replacing or
// removing it meanwhile. Throws std::filesystem::filesystem_error.
std::string read_whole_file(const std::filesystem::path& path);

// A name part that is unique across processes and sorts by creation time:
// the wall clock in nanoseconds, zero-padded, then 16 random hex digits.
std::string time_ordered_unique_name();

// Whether a folder entry is an unfinished write (see write_file_atomically);
// such entries are never read.
bool is_temporary_name(const std::filesystem::path& name);

}  // namespace vesk
