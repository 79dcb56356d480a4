// Finding the compiled description of a terminal on disk.
//
// Directories, in order: $TERMINFO (when set); then either the entries of
// $TERMINFO_DIRS split at ':' (an empty entry stands for
// /usr/share/terminfo) or, when that is unset, ~/.terminfo, /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo and /boot/system/data/terminfo. In each
// directory the description of "xterm" is looked for as x/xterm and then as
// 78/xterm (the first character's code in lower-case hexadecimal); the first
// file found wins.
#pragma once

#include "runner/colour/terminfo.hpp"
#include "runner/environment.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv::runner::colour {

// The largest compiled description there is: the terminfo library writes
// none larger (32 KiB in the extended-number layout, 4 KiB in the legacy
// one). A larger file is no description, however it begins, and is not read
// whole: `TERM` or `TERMINFO` may name any file.
inline constexpr std::size_t largest_terminfo_file = 32 * 1024;

std::vector<std::filesystem::path> terminfo_directories(const EnvLookup& env);

// The file describing `terminal`, if one exists.
std::optional<std::filesystem::path> find_terminfo_file(std::string_view terminal, const EnvLookup& env);

// The description of `terminal` read from the first file found. Empty when
// there is none, or when that file cannot be read, is larger than
// largest_terminfo_file or cannot be parsed: colour is a
// nicety, and the caller then falls back to another way (or to plain text).
std::optional<TerminfoDescription> load_terminfo(std::string_view terminal, const EnvLookup& env);

}  // namespace nv::runner::colour
