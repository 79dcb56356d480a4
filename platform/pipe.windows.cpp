// Anonymous pipes on Windows. CreatePipe with no security attributes makes
// both ends non-inheritable; Process::start hands a child its own ends
// through an explicit handle list.
#include "platform/pipe.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>

namespace nv::platform {

namespace {

HANDLE as_handle(PipeEnd::Native native) { return reinterpret_cast<HANDLE>(native); }

// One call moves at most this much; larger requests loop.
constexpr std::size_t max_chunk = 1u << 30;

// Room for a burst of output before a child blocks on a full pipe. Not
// 1 MiB, as a wide POSIX pipe: the size is fixed at creation for all three
// of every child's pipes, short outputs included, and the system sizes the
// pipe's buffers from it against a nonpaged memory quota. Under wine 1 MiB
// also made a capture of 1 MiB per stream about 10% slower, and one of
// 64 MiB about 4% faster, within the noise (bench/README.md).
constexpr DWORD pipe_buffer_size = 64 * 1024;

}  // namespace

void PipeEnd::close() noexcept {
    if (handle_ != invalid) {
        ::CloseHandle(as_handle(handle_));
        handle_ = invalid;
    }
}

std::size_t PipeEnd::read(char* buffer, std::size_t size, std::error_code& error) noexcept {
    error.clear();
    if (size == 0) return 0;
    DWORD got = 0;
    // A writer's zero-byte write reaches us as a successful read of zero
    // bytes; the pipe goes on after it. Only a broken pipe ends it.
    BOOL read_ok = FALSE;
    do {
        read_ok = ::ReadFile(as_handle(handle_), buffer, static_cast<DWORD>(std::min(size, max_chunk)), &got, nullptr);
    } while (read_ok && got == 0);
    if (read_ok) return got;
    const DWORD code = ::GetLastError();
    // The writer closed its end: that is how an anonymous pipe ends.
    if (code == ERROR_BROKEN_PIPE) return 0;
    error = win::os_error(code);
    return 0;
}

// An anonymous pipe keeps the buffer size CreatePipe gave it.
void PipeEnd::widen(std::size_t) noexcept {}

void PipeEnd::write_all(const char* data, std::size_t size, std::error_code& error) noexcept {
    error.clear();
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(as_handle(handle_), data, static_cast<DWORD>(std::min(size, max_chunk)), &written, nullptr)) {
            error = last_os_error();
            return;
        }
        data += written;
        size -= written;
    }
}

PipePair make_pipe() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, pipe_buffer_size)) throw_last_os_error("CreatePipe");
    return PipePair{PipeEnd(reinterpret_cast<PipeEnd::Native>(read_end)), PipeEnd(reinterpret_cast<PipeEnd::Native>(write_end))};
}

}  // namespace nv::platform
