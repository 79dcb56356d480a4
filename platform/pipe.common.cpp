#include "platform/pipe.hpp"

#include "platform/byte_buffer.hpp"

namespace nv::platform {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

PipeEnd::Native PipeEnd::release() noexcept {
    Native handle = handle_;
    handle_ = invalid;
    return handle;
}

std::string PipeEnd::read_to_end(std::error_code& error) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        std::size_t n = read(buffer, sizeof buffer, error);
        if (error || n == 0) return bytes;
        bytes.append(buffer, n);
    }
}

void PipeEnd::read_to_end(ByteBuffer& into, std::error_code& error) {
    // Each read is offered at least this much room: a short output fits the
    // buffer's first small block.
    constexpr std::size_t least_room = 16 * 1024;
    // A stream longer than a default pipe holds (64 KiB) is a long one: its
    // pipe is widened once, which costs pipe memory only for the few
    // streams that need it. 1 MiB is the most an unprivileged process may
    // ask for by default.
    constexpr std::size_t long_stream = 64 * 1024;
    constexpr std::size_t wide_pipe = 1024 * 1024;
    // No read can return more than the pipe holds, so none is offered more:
    // the memory made ready for it is what it fills.
    constexpr std::size_t most_per_read = wide_pipe;
    bool widened = false;
    for (;;) {
        const std::span<char> room = into.writable_ready(least_room, most_per_read);
        const std::size_t n = read(room.data(), room.size(), error);
        if (error || n == 0) return;
        into.grow_by(n);
        if (!widened && into.size() > long_stream) {
            widen(wide_pipe);
            widened = true;
        }
    }
}

}  // namespace nv::platform
