#include "platform/reserved_memory.hpp"

#include <stdexcept>
#include <utility>

namespace nv::platform {

ReservedMemory::ReservedMemory(ReservedMemory&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      ready_(std::exchange(other.ready_, 0)) {}

ReservedMemory& ReservedMemory::operator=(ReservedMemory&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        reserved_ = std::exchange(other.reserved_, 0);
        committed_ = std::exchange(other.committed_, 0);
        ready_ = std::exchange(other.ready_, 0);
    }
    return *this;
}

void ReservedMemory::commit(std::size_t size) {
    if (size <= committed_) return;
    if (size > reserved_) throw std::length_error("committing past the reserved address range");
    const std::size_t unit = commit_unit();
    // The reservation itself is a whole number of units.
    commit_more((size + unit - 1) / unit * unit);
}

}  // namespace nv::platform
