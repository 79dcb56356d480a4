// Facts about other processes on this machine, by process id.
#pragma once

namespace nv::platform {

// Whether a process with this id is running now. Ids of zero or below are
// never alive. A process that exists but belongs to another user counts as
// alive. Ids are reused by the system, so a true answer may name a newer
// process than the one an id was recorded for.
bool process_is_alive(long long pid) noexcept;

// The id of the process that started the calling one (the shell or session
// that ran us); 0 when it cannot be found.
long long parent_process_id() noexcept;

}  // namespace nv::platform
