// Reserved address space on POSIX: an inaccessible anonymous mapping, made
// readable and writable part by part. An inaccessible private mapping is not
// charged against the system's commit limit; mprotect charges each part as
// it becomes writable, so a strict overcommit setting refuses the commit,
// not a later page fault.
#include "platform/reserved_memory.hpp"

#include "platform/error.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace nv::platform {

std::size_t ReservedMemory::commit_unit() noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t ReservedMemory::ready_unit() noexcept {
#if defined(__linux__) && defined(__x86_64__)
    return std::size_t{2} << 20;
#else
    return commit_unit();
#endif
}

std::size_t ReservedMemory::largest_free_reservation() noexcept { return SIZE_MAX; }

ReservedMemory ReservedMemory::reserve(std::size_t size) {
    const std::size_t unit = commit_unit();
    const std::size_t align = ready_unit();
    if (size > SIZE_MAX - 2 * align) throw std::length_error("reserving more address space than there is");
    size = size == 0 ? unit : (size + unit - 1) / unit * unit;
    // A huge page backs only a range aligned to its size: the reservation
    // is made larger by one unit, and what lies before the first aligned
    // address and after the size goes back at once.
    const std::size_t mapped = size + align - unit;
    void* mapping = ::mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) throw_last_os_error("mmap (reserving address space)");
    char* const start = static_cast<char*>(mapping);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    char* const base = start + ((align - address % align) % align);
    if (base != start) ::munmap(start, static_cast<std::size_t>(base - start));
    if (base + size != start + mapped) ::munmap(base + size, static_cast<std::size_t>(start + mapped - (base + size)));
#ifdef MADV_HUGEPAGE
    // Where the system offers huge pages on request, a large buffer takes
    // one page fault per 2 MiB instead of one per 4 KiB; the faults are most
    // of what filling fresh memory costs. Only advice: ignored elsewhere.
    ::madvise(base, size, MADV_HUGEPAGE);
#endif
    return ReservedMemory(static_cast<char*>(base), size);
}

void ReservedMemory::commit_more(std::size_t size) {
    if (::mprotect(base_ + committed_, size - committed_, PROT_READ | PROT_WRITE) != 0)
        throw_last_os_error("mprotect (committing reserved memory)");
    committed_ = size;
}

void ReservedMemory::make_ready(std::size_t size) noexcept {
    const std::size_t unit = ready_unit();
    // Within the reservation, so rounding up cannot overflow.
    size = std::min(committed_, (std::min(committed_, size) + unit - 1) / unit * unit);
    if (size <= ready_) return;
#if defined(__linux__)
    // MADV_POPULATE_WRITE (Linux 5.14) by its number where older headers
    // lack the name; an older kernel refuses it with EINVAL, harmlessly.
    constexpr int populate_write = 23;
    ::madvise(base_ + ready_, size - ready_, populate_write);
#endif
    ready_ = size;
}

void ReservedMemory::release() noexcept {
    if (base_ != nullptr) ::munmap(base_, reserved_);
    base_ = nullptr;
    reserved_ = committed_ = ready_ = 0;
}

}  // namespace nv::platform
