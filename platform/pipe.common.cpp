#include "platform/pipe.hpp"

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

}  // namespace nv::platform
