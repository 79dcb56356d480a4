// One end of an anonymous pipe, owned exclusively (move-only, closed on
// destruction). Pipes are created non-inheritable: only the start of a child
// hands a pipe end to the one child it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace nv::platform {

class ByteBuffer;

class PipeEnd {
public:
    using Native = std::intptr_t;  // fd on POSIX, HANDLE on Windows
    static constexpr Native invalid = -1;

    PipeEnd() = default;
    explicit PipeEnd(Native handle) noexcept : handle_(handle) {}
    PipeEnd(PipeEnd&& other) noexcept : handle_(other.release()) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd() { close(); }

    bool is_open() const noexcept { return handle_ != invalid; }
    Native native() const noexcept { return handle_; }
    Native release() noexcept;
    void close() noexcept;

    // Reads up to `size` bytes; 0 means end of stream. Errors go to `error`
    // (a broken pipe on read counts as end of stream, not as an error). A
    // writer's zero-byte write is no end: the read waits for real bytes.
    std::size_t read(char* buffer, std::size_t size, std::error_code& error) noexcept;

    // Writes all bytes or stops at the first error (e.g. the reader closed
    // its end: EPIPE / ERROR_NO_DATA), which goes to `error`.
    void write_all(const char* data, std::size_t size, std::error_code& error) noexcept;

    // Asks the system to let the pipe hold `bytes` at a time, so that a
    // writer with much to say blocks, and its reader wakes, less often. Only
    // a wish: where it is refused (a system or per-user limit on pipe
    // memory, a platform whose pipes keep the size they were made with)
    // nothing changes.
    void widen(std::size_t bytes) noexcept;

    // Reads until end of stream; stops quietly at the first read error and
    // reports it through `error` with whatever was read so far returned.
    std::string read_to_end(std::error_code& error);
    // The same, appending straight into `into`: no byte is copied on the
    // way, however much the other end writes. A stream that proves long
    // widens its pipe (`widen`) and is read into memory made ready ahead of
    // each read (ByteBuffer::writable_ready).
    void read_to_end(ByteBuffer& into, std::error_code& error);

private:
    Native handle_ = invalid;
};

struct PipePair {
    PipeEnd read;
    PipeEnd write;
};

// A new pipe; both ends non-inheritable (close-on-exec). Throws std::system_error.
PipePair make_pipe();

}  // namespace nv::platform
