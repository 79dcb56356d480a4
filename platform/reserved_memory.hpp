// A range of address space reserved once and backed by memory only as far as
// it has been committed. Committing more never moves what is already there,
// so a buffer built on it grows without copying the bytes it holds; memory
// committed but not yet written costs no physical pages.
#pragma once

#include <cstddef>

namespace nv::platform {

class ReservedMemory {
public:
    ReservedMemory() noexcept = default;
    ReservedMemory(ReservedMemory&& other) noexcept;
    ReservedMemory& operator=(ReservedMemory&& other) noexcept;
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;
    ~ReservedMemory() { release(); }

    // Reserves at least `size` bytes of address space, none of it usable
    // yet. Throws std::system_error when the address space is not to be had
    // (e.g. a limit on the process's address space), std::length_error for a
    // size no address space could hold.
    static ReservedMemory reserve(std::size_t size);

    // Makes the first `size` bytes readable and writable (rounded up to
    // whole commit units, never past the reservation; committing less than
    // is committed already does nothing). Throws std::length_error past the
    // reservation, std::system_error when the system refuses the memory.
    void commit(std::size_t size);

    char* data() const noexcept { return base_; }
    std::size_t reserved() const noexcept { return reserved_; }
    std::size_t committed() const noexcept { return committed_; }

    // The unit in which memory is committed: the page size.
    static std::size_t commit_unit() noexcept;

private:
    ReservedMemory(char* base, std::size_t reserved) noexcept : base_(base), reserved_(reserved) {}
    void release() noexcept;
    // Commits [committed_, size), both multiples of commit_unit().
    void commit_more(std::size_t size);

    char* base_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t committed_ = 0;
};

}  // namespace nv::platform
