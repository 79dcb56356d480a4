// Reserved address space on Windows: VirtualAlloc reserves the range, then
// commits it part by part; the whole range goes back in one VirtualFree.
#include "platform/reserved_memory.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace nv::platform {

namespace {

// A reservation starts on an allocation-granularity boundary (64 KiB); the
// size only has to be whole pages.
std::size_t page_size() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

std::size_t ReservedMemory::commit_unit() noexcept {
    static const std::size_t page = page_size();
    return page;
}

std::size_t ReservedMemory::ready_unit() noexcept { return commit_unit(); }

// Under wine a reservation of 64 GiB held 16 MiB and took 8 ms to make,
// one of 4 GiB 1 MiB and 0.4 ms: a capture of two long streams paid 35 MiB
// and, at 1 MiB per stream, a quarter more time than the pipe's floor.
std::size_t ReservedMemory::largest_free_reservation() noexcept { return std::size_t{4} << 30; }

ReservedMemory ReservedMemory::reserve(std::size_t size) {
    const std::size_t unit = commit_unit();
    if (size > SIZE_MAX - unit) throw std::length_error("reserving more address space than there is");
    size = size == 0 ? unit : (size + unit - 1) / unit * unit;
    void* base = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) throw_last_os_error("VirtualAlloc (reserving address space)");
    return ReservedMemory(static_cast<char*>(base), size);
}

void ReservedMemory::commit_more(std::size_t size) {
    if (::VirtualAlloc(base_ + committed_, size - committed_, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        throw_last_os_error("VirtualAlloc (committing reserved memory)");
    committed_ = size;
}

// Windows has no call that backs a range with memory without touching it
// (PrefetchVirtualMemory reads file-backed pages in); the pages come at
// first write.
void ReservedMemory::make_ready(std::size_t size) noexcept { ready_ = std::max(ready_, std::min(size, committed_)); }

void ReservedMemory::release() noexcept {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
    base_ = nullptr;
    reserved_ = committed_ = ready_ = 0;
}

}  // namespace nv::platform
