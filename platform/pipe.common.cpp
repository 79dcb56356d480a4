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
    // Each read is offered all the free space the buffer has, at least this
    // much: a short output fits the buffer's first small block, and a long
    // one reads as much as the pipe holds at a time.
    constexpr std::size_t least_room = 16 * 1024;
    for (;;) {
        const std::span<char> room = into.writable(least_room);
        const std::size_t n = read(room.data(), room.size(), error);
        if (error || n == 0) return;
        into.grow_by(n);
    }
}

}  // namespace nv::platform
