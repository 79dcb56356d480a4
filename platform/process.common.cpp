// What a Process does the same way everywhere: moving it, and letting go of
// the child when it is destroyed (release_to_reaper is per platform).
#include "platform/process.hpp"

#include <utility>

namespace nv::platform {

Process::Process(Process&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      native_(std::exchange(other.native_, -1)),
      status_(std::move(other.status_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      ticket_(std::move(other.ticket_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        release_to_reaper();
        id_ = std::exchange(other.id_, -1);
        native_ = std::exchange(other.native_, -1);
        status_ = std::move(other.status_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        ticket_ = std::move(other.ticket_);
    }
    return *this;
}

Process::~Process() { release_to_reaper(); }

}  // namespace nv::platform
