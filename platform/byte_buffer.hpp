// Bytes that grow without being copied: what a child writes to a pipe is
// read straight into the buffer, and once the buffer is past a small first
// block its bytes never move again. The large stage is one reserved address
// range committed as it fills (ReservedMemory), so the bytes stay contiguous
// and a view of them is free.
//
// It reads like a byte string: a view, comparison with text, find.
#pragma once

#include "platform/reserved_memory.hpp"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nv::platform {

class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }
    ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.view()) {}
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Bytes the buffer can hold before it has to grow.
    std::size_t capacity() const noexcept { return capacity_; }

    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    // A copy of the bytes as a string.
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    std::size_t find(std::string_view needle, std::size_t from = 0) const noexcept {
        return view().find(needle, from);
    }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }

    // The free space right after the bytes held, at least `at_least` bytes
    // of it, growing the buffer when needed. Write into it from its start,
    // then hand what was written to the buffer with `grow_by`. Throws
    // std::bad_alloc or std::system_error when no memory is to be had.
    std::span<char> writable(std::size_t at_least);
    // The same free space, but at most `at_most` bytes of it (never less
    // than `at_least`), with physical memory behind it already where the
    // system can be asked for that (ReservedMemory::make_ready), so that
    // writing it takes no page faults: what a read from a pipe wants.
    std::span<char> writable_ready(std::size_t at_least, std::size_t at_most);
    // The first `count` bytes of the free space now belong to the buffer;
    // `count` is at most the free space.
    void grow_by(std::size_t count) noexcept { size_ += count; }

    void append(std::string_view bytes);
    // Empties the buffer and gives its memory back.
    void clear() noexcept;

    friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const ByteBuffer& a, std::string_view b) noexcept { return a.view() == b; }
    // Writes the bytes as they are.
    friend std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes);

private:
    void grow(std::size_t needed);
    void move_to_reservation(std::size_t needed);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Holds the bytes while they fit a small block: no address space is
    // reserved for the short outputs most commands give.
    std::unique_ptr<char[]> small_;
    // Holds them after that.
    ReservedMemory large_;
};

}  // namespace nv::platform
