// Files that other vesk processes may read at any moment are written under a
// temporary name in the same folder and then renamed into place, so a reader
// sees either the old file or the whole new one, never a part; and a writer
// killed at any moment leaves one of the two, plus at most a temporary file
// that no reader looks at.
#pragma once

#include "platform/shared_read.hpp"

#include <cstddef>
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

// A replacement for `target`, written ahead under a temporary name beside it
// and put in place later by one rename: for a file whose next content is
// known long before it is due, so that putting it in place waits for no
// flush of that content. Until then it is an unfinished write like any other
// (is_temporary_name): a later remove_abandoned_writes of its folder removes
// it once its writer has ended. One never put in place is removed with it.
class PreparedReplacement {
public:
    // Writes `bytes` under the temporary name and returns once they are on
    // disk. Throws as write_file_atomically does; nothing is left then.
    PreparedReplacement(const std::filesystem::path& target, std::string_view bytes);
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;
    ~PreparedReplacement();

    // Renames the replacement over the target, then flushes the folder; the
    // same outcomes as write_file_atomically. Once only.
    std::error_code put_in_place();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool in_place_ = false;
};

// Removes the unfinished writes in `folder` (entries of another listing of
// it, given as `names`) whose writer has ended: a writer killed mid-write
// leaves its temporary file, which nobody else would ever remove. Errors
// are ignored; a temporary file whose writer is unknown stays.
void remove_abandoned_writes(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names);

// The whole content of a file, read without keeping others from replacing or
// removing it meanwhile. Only a regular file is read, and at most
// `size_limit` bytes of it (see platform/shared_read.hpp). Throws
// std::filesystem::filesystem_error.
std::string read_whole_file(const std::filesystem::path& path, std::size_t size_limit = nv::platform::no_size_limit);

// A name part that is unique across processes and sorts by creation time:
// the wall clock in nanoseconds, zero-padded, then 16 random hex digits.
std::string time_ordered_unique_name();

// Whether a folder entry is an unfinished write (see write_file_atomically);
// such entries are never read.
bool is_temporary_name(const std::filesystem::path& name);

}  // namespace vesk
