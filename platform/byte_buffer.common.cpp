#include "platform/byte_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace nv::platform {

namespace {

// The small stage: a heap block that doubles from the first size up to the
// last, so a few hundred bytes of output cost one small allocation.
constexpr std::size_t small_first = 16 * 1024;
constexpr std::size_t small_last = 64 * 1024;

// The large stage reserves this much address space at once (at most what
// the system reserves for free). It costs no memory, only address space, of
// which a 64-bit process has over a hundred terabytes; past it the bytes
// move once to a reservation twice the size.
std::size_t default_reservation() noexcept {
    return std::min(sizeof(void*) >= 8 ? std::size_t{64} << 30 : std::size_t{256} << 20,
                    ReservedMemory::largest_free_reservation());
}

// Memory is committed ahead of the bytes in steps that grow with the buffer,
// so a large capture makes few commit calls; committed memory that is never
// written costs no physical pages. The first step is a whole huge page (2 MiB
// on x86-64 Linux), so that one page backs the first 2 MiB instead of 512.
constexpr std::size_t min_commit_step = std::size_t{2} << 20;
constexpr std::size_t max_commit_step = std::size_t{64} << 20;

}  // namespace

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        ByteBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      small_(std::move(other.small_)),
      large_(std::move(other.large_)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        small_ = std::move(other.small_);
        large_ = std::move(other.large_);
    }
    return *this;
}

std::span<char> ByteBuffer::writable(std::size_t at_least) {
    if (at_least > capacity_ - size_) {
        if (at_least > std::numeric_limits<std::size_t>::max() - size_)
            throw std::length_error("a byte buffer cannot grow past the size of the address space");
        grow(size_ + at_least);
    }
    return {data_ + size_, capacity_ - size_};
}

std::span<char> ByteBuffer::writable_ready(std::size_t at_least, std::size_t at_most) {
    const std::span<char> room = writable(at_least);
    const std::span<char> offered = room.first(std::min(room.size(), std::max(at_least, at_most)));
    // Only the large stage has pages to come in any number.
    if (large_.data() != nullptr) large_.make_ready(size_ + offered.size());
    return offered;
}

void ByteBuffer::append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(writable(bytes.size()).data(), bytes.data(), bytes.size());
    grow_by(bytes.size());
}

void ByteBuffer::clear() noexcept {
    *this = ByteBuffer();
}

void ByteBuffer::grow(std::size_t needed) {
    if (large_.data() == nullptr && needed <= small_last) {
        std::size_t capacity = std::max(small_first, capacity_ * 2);
        while (capacity < needed) capacity *= 2;
        capacity = std::min(capacity, small_last);
        auto block = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(block.get(), data_, size_);
        small_ = std::move(block);
        data_ = small_.get();
        capacity_ = capacity;
        return;
    }
    if (large_.data() != nullptr && needed <= large_.reserved()) {
        // Committing more leaves the bytes where they are.
        const std::size_t step = std::clamp(capacity_, min_commit_step, max_commit_step);
        large_.commit(std::max(needed, std::min(capacity_ + step, large_.reserved())));
        capacity_ = large_.committed();
        return;
    }
    move_to_reservation(needed);
}

void ByteBuffer::move_to_reservation(std::size_t needed) {
    const std::size_t generous = default_reservation();
    std::size_t size = std::max(generous, needed > generous / 2 ? needed : 2 * needed);
    if (large_.data() != nullptr && large_.reserved() <= std::numeric_limits<std::size_t>::max() / 2)
        size = std::max(size, 2 * large_.reserved());
    ReservedMemory fresh;
    for (;;) {
        try {
            fresh = ReservedMemory::reserve(size);
            break;
        } catch (const std::system_error&) {
            // A limit on the address space: settle for less, down to what
            // the bytes need now.
            if (size == needed) throw;
            size = std::max(needed, size / 2);
        }
    }
    fresh.commit(std::max(needed, std::min(min_commit_step, fresh.reserved())));
    if (size_ > 0) std::memcpy(fresh.data(), data_, size_);
    large_ = std::move(fresh);
    small_.reset();
    data_ = large_.data();
    capacity_ = large_.committed();
}

std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes) {
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace nv::platform
