// Process-wide facts and set-up: arguments, environment, standard streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace nv::platform {

// Called first in main: ignores SIGPIPE (a closed pipe becomes an error
// value, never a dead process) and sets up the console on Windows.
void init_process();

// The process's arguments as UTF-8, the program name first.
std::vector<std::string> program_arguments(int argc, char** argv);

// The raw value of an environment variable, if set (UTF-8 on Windows; the
// bytes as they are on POSIX, which may not be valid UTF-8).
std::optional<std::string> get_env(std::string_view name);

// The two standard streams write_std writes to.
enum class StdStream { out, err };

// Unbuffered write of all bytes to standard output or standard error.
std::error_code write_std(StdStream stream, std::string_view bytes) noexcept;

// Exactly one write call with `bytes`, a write of zero bytes included (on
// Windows a pipe's reader sees one as a successful read of nothing). For
// trying out readers of our children's output; write_std is for output.
std::error_code write_std_once(StdStream stream, std::string_view bytes) noexcept;

// All of standard input, to its end (nothing when there is none). Bytes
// from pipes and files come unchanged; text typed at a Windows console
// comes as UTF-8 whatever the console's code page, up to Ctrl+Z, with "\n"
// line ends.
std::string read_stdin_to_end();

// Whether standard output is a terminal (a console on Windows).
bool stdout_is_terminal();

// Whether we run on a layer that emulates Windows (wine) rather than on the
// system itself. Only for our own tests of behaviour that such a layer does
// not have; nothing else may depend on it.
bool windows_is_emulated();

// The calling process's id.
long long current_process_id();

}  // namespace nv::platform
