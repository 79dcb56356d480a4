// The growing byte buffer and the reserved memory under it: every byte kept
// exactly through each way the buffer grows (the small first block doubling,
// the move to a reservation, commits of growing steps), the held bytes never
// moving once reserved, reading a pipe straight into it, and the room
// offered for each read.
#include "platform/byte_buffer.hpp"
#include "platform/pipe.hpp"
#include "platform/reserved_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nv::platform {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Bytes that differ from their neighbours and include NUL and 0xFF, so a
// byte lost, doubled or moved shows; `offset` continues the run.
std::string pattern(std::size_t size, std::size_t offset = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((offset + i) * 7 + (offset + i) / 251) & 0xFF);
    return bytes;
}

TEST(ByteBuffer, EmptyHoldsNothingAndReadsAsEmptyText) {
    const ByteBuffer bytes;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(bytes.capacity(), 0u) << "an empty buffer takes no memory";
    EXPECT_EQ(bytes.view(), "");
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(bytes.str(), "");
    EXPECT_EQ(bytes.find("x"), std::string::npos);
    ByteBuffer appended_nothing;
    appended_nothing.append("");
    EXPECT_EQ(appended_nothing.capacity(), 0u);
}

// Pieces of these sizes cross the small block's doublings (16, 32, 64 KiB),
// the move to a reservation, and several commit steps (1, 2, 4, 8 MiB...).
TEST(ByteBuffer, KeepsEveryByteAcrossEachKindOfGrowth) {
    const std::vector<std::size_t> piece_sizes = {1,           0,       7,       16 * KiB - 8, 9,
                                                  16 * KiB,    32 * KiB, 1,      64 * KiB,     MiB - 3,
                                                  MiB + 5,     3 * MiB,  4 * KiB, 9 * MiB + 1,  17 * MiB};
    ByteBuffer bytes;
    std::string expected;
    for (std::size_t size : piece_sizes) {
        const std::string piece = pattern(size, expected.size());
        bytes.append(piece);
        expected += piece;
        ASSERT_EQ(bytes.size(), expected.size()) << "after a piece of " << size;
        ASSERT_GE(bytes.capacity(), bytes.size());
    }
    EXPECT_TRUE(bytes.view() == expected) << "the bytes differ from what was appended";
}

TEST(ByteBuffer, ReservedBytesStayWhereTheyAreWhileTheBufferGrows) {
    ByteBuffer bytes;
    bytes.append(pattern(128 * KiB));  // past the small block: reserved now
    const char* const where = bytes.data();
    std::size_t grown = 0;
    std::size_t last_capacity = bytes.capacity();
    while (bytes.size() < 40 * MiB) {
        bytes.append(pattern(512 * KiB, bytes.size()));
        if (bytes.capacity() != last_capacity) ++grown;
        last_capacity = bytes.capacity();
        ASSERT_EQ(bytes.data(), where) << "the bytes moved at " << bytes.size();
    }
    EXPECT_GE(grown, 4u) << "the test should cross several commit steps";
    EXPECT_TRUE(bytes.view() == pattern(bytes.size()));
}

TEST(ByteBuffer, WritableSpaceIsClaimedOnlyAsFarAsWritten) {
    ByteBuffer bytes;
    std::span<char> room = bytes.writable(10);
    ASSERT_GE(room.size(), 10u);
    std::memcpy(room.data(), "abc", 3);
    bytes.grow_by(3);
    EXPECT_EQ(bytes, "abc");
    // Asking for more than the free space grows the buffer and keeps the bytes.
    const std::size_t asked = bytes.capacity() + 1;
    room = bytes.writable(asked);
    ASSERT_GE(room.size(), asked);
    EXPECT_EQ(room.data(), bytes.data() + 3);
    std::memcpy(room.data(), "d", 1);
    bytes.grow_by(1);
    EXPECT_EQ(bytes, "abcd");
    // Space written but not claimed is not part of the bytes.
    bytes.writable(1)[0] = 'z';
    EXPECT_EQ(bytes, "abcd");
}

TEST(ByteBuffer, ComparesFindsAndPrintsExactBytes) {
    const std::string with_nul("a\0b\xff", 4);
    const ByteBuffer bytes(with_nul);
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes, with_nul);
    EXPECT_FALSE(bytes == "a") << "comparison goes past a NUL byte";
    EXPECT_FALSE(bytes == std::string("a\0b", 3));
    EXPECT_EQ(bytes.find(std::string_view("\0b", 2)), 1u);
    EXPECT_EQ(bytes.find("b", 3), std::string::npos);
    EXPECT_TRUE(bytes.starts_with(std::string_view("a\0", 2)));
    EXPECT_FALSE(bytes.starts_with("b"));
    EXPECT_TRUE(bytes.ends_with("\xff"));
    EXPECT_EQ(bytes.str(), with_nul);
    EXPECT_EQ(static_cast<std::string>(bytes), with_nul);
    std::ostringstream printed;
    printed << bytes;
    EXPECT_EQ(printed.str(), with_nul);
}

TEST(ByteBuffer, CopiesAreIndependentAndMovesLeaveAnEmptyBuffer) {
    for (std::size_t size : {std::size_t{5}, 3 * MiB}) {
        ByteBuffer original(pattern(size));
        ByteBuffer copy = original;
        EXPECT_TRUE(copy == original);
        EXPECT_NE(copy.data(), original.data());
        copy.append("more");
        EXPECT_EQ(original.size(), size) << "appending to a copy changed the original";

        ByteBuffer assigned(std::string_view("old"));
        assigned = original;
        EXPECT_TRUE(assigned == original);
        const ByteBuffer& same = assigned;
        assigned = same;
        EXPECT_TRUE(assigned == original) << "self-assignment kept the bytes";

        const char* const where = original.data();
        ByteBuffer moved = std::move(original);
        EXPECT_EQ(moved.data(), where) << "a move takes the bytes without copying them";
        EXPECT_TRUE(moved.view() == pattern(size));
        EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
        EXPECT_EQ(original.capacity(), 0u);

        ByteBuffer target(std::string_view("replaced"));
        target = std::move(moved);
        EXPECT_TRUE(target.view() == pattern(size));
        EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)

        target.clear();
        EXPECT_TRUE(target.empty());
        EXPECT_EQ(target.capacity(), 0u) << "clear gives the memory back";
        target.append("again");
        EXPECT_EQ(target, "again");
    }
}

TEST(ByteBuffer, ReadsAPipeToItsEndAfterWhatItHolds) {
    struct Case {
        std::size_t size;
        std::size_t chunk;  // what the writer hands over per write
    };
    const Case cases[] = {{0, 1}, {1, 1}, {300, 300}, {16 * KiB, 4 * KiB}, {70 * KiB, 7 * KiB}, {9 * MiB + 13, 1 * MiB}};
    for (const Case& c : cases) {
        PipePair pipe = make_pipe();
        const std::string sent = pattern(c.size);
        std::thread writer([&] {
            std::error_code ignored;
            for (std::size_t at = 0; at < sent.size(); at += c.chunk)
                pipe.write.write_all(sent.data() + at, std::min(c.chunk, sent.size() - at), ignored);
            pipe.write.close();
        });
        ByteBuffer bytes(std::string_view("held:"));
        std::error_code error;
        pipe.read.read_to_end(bytes, error);
        writer.join();
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(bytes.size(), 5 + c.size) << "size " << c.size;
        EXPECT_TRUE(bytes.view() == "held:" + sent) << "size " << c.size;
    }
}

// The free space offered for a read: never less than asked for, never more
// than the most allowed (unless that is less than the least), in both
// stages, and what is written into it and claimed stays.
TEST(ByteBuffer, ReadyRoomIsBoundedAndKeepsWhatIsWritten) {
    ByteBuffer bytes;
    std::string expected;
    const std::size_t steps[][2] = {{16 * KiB, 1 * MiB}, {100, 50}, {64 * KiB, 64 * KiB}, {1, 3 * MiB}, {5 * MiB, 1}};
    for (const auto& [least, most] : steps) {
        const std::span<char> room = bytes.writable_ready(least, most);
        EXPECT_GE(room.size(), least);
        EXPECT_LE(room.size(), std::max(least, most));
        const std::string part = pattern(least, expected.size());
        std::memcpy(room.data(), part.data(), part.size());
        bytes.grow_by(part.size());
        expected += part;
        ASSERT_EQ(bytes.size(), expected.size());
    }
    EXPECT_TRUE(bytes.view() == expected);
}

// A pipe asked to hold more than any system allows stays as it was: the
// wish is refused quietly and every byte still goes through.
TEST(Pipe, ARefusedWidenChangesNothing) {
    PipePair pipe = make_pipe();
    pipe.read.widen(std::size_t{1} << 40);
    pipe.write.widen(~std::size_t{0});
    pipe.read.widen(1 * MiB);
    const std::string sent = pattern(300 * KiB);
    std::thread writer([&] {
        std::error_code ignored;
        pipe.write.write_all(sent.data(), sent.size(), ignored);
        pipe.write.close();
    });
    std::error_code error;
    const std::string got = pipe.read.read_to_end(error);
    writer.join();
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(got == sent);
}

TEST(ReservedMemory, CommitsWholeUnitsUpToTheReservation) {
    const std::size_t unit = ReservedMemory::commit_unit();
    ASSERT_GT(unit, 0u);
    ReservedMemory memory = ReservedMemory::reserve(4 * unit + 1);
    ASSERT_NE(memory.data(), nullptr);
    EXPECT_EQ(memory.reserved(), 5 * unit) << "the reservation is rounded up to whole units";
    EXPECT_EQ(memory.committed(), 0u);

    memory.commit(1);
    EXPECT_EQ(memory.committed(), unit);
    memory.commit(unit + 1);
    EXPECT_EQ(memory.committed(), 2 * unit);
    memory.commit(unit);
    EXPECT_EQ(memory.committed(), 2 * unit) << "committing less than is committed changes nothing";

    // Committed memory is usable to its last byte, and committing more keeps it.
    std::memset(memory.data(), 'a', memory.committed());
    memory.commit(memory.reserved());
    EXPECT_EQ(memory.committed(), memory.reserved());
    memory.data()[memory.reserved() - 1] = 'z';
    EXPECT_EQ(std::string_view(memory.data(), 2 * unit), std::string(2 * unit, 'a'));

    EXPECT_THROW(memory.commit(memory.reserved() + 1), std::length_error);
    EXPECT_EQ(memory.committed(), memory.reserved());
}

// Making memory ready never reaches past what is committed, keeps what is
// written, and a reservation starts where a ready unit (a huge page, where
// there are any) can back it whole.
TEST(ReservedMemory, MakesReadyOnlyWhatIsCommitted) {
    const std::size_t unit = ReservedMemory::ready_unit();
    ASSERT_GE(unit, ReservedMemory::commit_unit());
    ReservedMemory memory = ReservedMemory::reserve(3 * unit);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % unit, 0u);
    memory.make_ready(unit);  // nothing committed: nothing to do
    memory.commit(ReservedMemory::commit_unit());
    memory.data()[0] = 'k';
    memory.make_ready(2 * unit);
    EXPECT_EQ(memory.data()[0], 'k');
    EXPECT_EQ(memory.committed(), ReservedMemory::commit_unit()) << "making ready commits nothing";
    memory.commit(memory.reserved());
    memory.make_ready(memory.reserved());
    memory.make_ready(1);
    EXPECT_EQ(memory.data()[0], 'k');
    EXPECT_EQ(memory.data()[memory.reserved() - 1], '\0') << "fresh memory reads as zero";
    memory.data()[memory.reserved() - 1] = 'z';
    EXPECT_EQ(memory.data()[memory.reserved() - 1], 'z');
}

TEST(ReservedMemory, MovesHandOverTheRange) {
    ReservedMemory memory = ReservedMemory::reserve(1);
    memory.commit(1);
    memory.data()[0] = 'q';
    char* const where = memory.data();
    ReservedMemory moved = std::move(memory);
    EXPECT_EQ(moved.data(), where);
    EXPECT_EQ(moved.data()[0], 'q');
    EXPECT_EQ(memory.data(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(memory.reserved(), 0u);
    ReservedMemory assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), where);
    EXPECT_EQ(assigned.committed(), ReservedMemory::commit_unit());
}

}  // namespace
}  // namespace nv::platform
