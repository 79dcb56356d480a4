// Reserved address space on POSIX: an inaccessible anonymous mapping, made
// readable and writable part by part. An inaccessible private mapping is not
// charged against the system's commit limit; mprotect charges each part as
// it becomes writable, so a strict overcommit setting refuses the commit,
// not a later page fault.
#include "platform/reserved_memory.hpp"

#include "platform/error.hpp"

#include <cstdint>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace nv::platform {

std::size_t ReservedMemory::commit_unit() noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

ReservedMemory ReservedMemory::reserve(std::size_t size) {
    const std::size_t unit = commit_unit();
    if (size > SIZE_MAX - unit) throw std::length_error("reserving more address space than there is");
    size = size == 0 ? unit : (size + unit - 1) / unit * unit;
    void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw_last_os_error("mmap (reserving address space)");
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

void ReservedMemory::release() noexcept {
    if (base_ != nullptr) ::munmap(base_, reserved_);
    base_ = nullptr;
    reserved_ = committed_ = 0;
}

}  // namespace nv::platform
