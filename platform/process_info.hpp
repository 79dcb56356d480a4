// Facts about other processes on this machine, by process id.
#pragma once

#include <optional>

namespace nv::platform {

// Whether a process with this id is running now. Ids of zero or below are
// never alive. A process that exists but belongs to another user counts as
// alive. Ids are reused by the system, so a true answer may name a newer
// process than the one an id was recorded for.
bool process_is_alive(long long pid) noexcept;

// The id of the process that started the calling one (the shell or session
// that ran us); 0 when it cannot be found.
long long parent_process_id() noexcept;

// When the running process with this id started, as a number that means
// something only when compared with another answer for the same id on the
// same machine. Nothing when no such process runs; a process that has ended
// but not yet been waited for by its parent counts as ended. Unlike an id
// alone, an id together with its start names one process for good: a later
// process given the same id has a different start. On Windows a process
// that may not be looked at (a protected one) gives nothing as well.
std::optional<unsigned long long> process_start_time(long long pid) noexcept;

// Whether the process that process_start_time described as `start` still
// runs: a running process with this id and this start. A running process
// with this id that may not be looked at, or whose start cannot be read,
// counts as running, as process_is_alive counts it: nothing shows that it
// is another one, and taking a running process for ended is the mistake
// that cannot be undone.
bool process_still_runs(long long pid, unsigned long long start) noexcept;

}  // namespace nv::platform
