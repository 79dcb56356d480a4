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

    // Asks for physical memory behind the first `size` bytes now (rounded up
    // to whole ready units, never past what is committed), where the system
    // takes such a request (Linux 5.14 and later), rather than page fault by
    // page fault as they are first written. A read from a pipe that faults
    // does so with the pipe locked, stalling the writer on the other end.
    // Only a wish: refused or not offered, the pages come at first write.
    void make_ready(std::size_t size) noexcept;

    char* data() const noexcept { return base_; }
    std::size_t reserved() const noexcept { return reserved_; }
    std::size_t committed() const noexcept { return committed_; }

    // The unit in which memory is committed: the page size.
    static std::size_t commit_unit() noexcept;
    // The unit in which memory is made ready, and on which a reservation
    // starts: a huge page where the system offers them (2 MiB on x86-64
    // Linux), so that a whole one can back each unit; the page size elsewhere.
    static std::size_t ready_unit() noexcept;
    // The largest reservation whose size costs nothing of its own: no limit
    // on POSIX (an inaccessible mapping is only address space); 4 GiB on
    // Windows, where Windows itself charges nothing either but wine keeps a
    // byte for every page of every reservation.
    static std::size_t largest_free_reservation() noexcept;

private:
    ReservedMemory(char* base, std::size_t reserved) noexcept : base_(base), reserved_(reserved) {}
    void release() noexcept;
    // Commits [committed_, size), both multiples of commit_unit().
    void commit_more(std::size_t size);

    char* base_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t committed_ = 0;
    std::size_t ready_ = 0;  // made ready so far (make_ready)
};

}  // namespace nv::platform
