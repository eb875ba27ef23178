// Conventional memory: first fit, merging of free neighbours, resize in place.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

// Exercises the DOS memory calls on an arena of 100 paragraphs, small enough for each position and
// hole to be worked out by hand. SetUp reconfigures the machine before each test, so a test begins
// with the whole arena free whatever the previous one left allocated. Requests and segments count
// in paragraphs of 16 bytes, while block_bytes answers in bytes. The last test leaves this fixture
// aside and measures the default arena.
class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        dos::Settings s = qdtest::test_settings(root_);
        s.memory_paragraphs = 100;
        dos::configure(s);
    }
    // Uses EXPECT because a gtest ASSERT needs a void function; a failed allocation is reported
    // and the test goes on with the returned segment.
    uint16_t alloc(uint16_t paragraphs) {
        uint16_t seg = 0, largest = 0;
        EXPECT_EQ(dos::allocate_memory(paragraphs, seg, largest), dos::kOk);
        return seg;
    }
    qdtest::TempDir root_;
};

TEST_F(Memory, FreshArenaIsOneFreeBlockOfTheConfiguredSize) {
    EXPECT_EQ(dos::largest_free_block(), 100);
    uint16_t seg = 0, largest = 0;
    // One paragraph too many: the failing call still fills in the size that would have fitted.
    EXPECT_EQ(dos::allocate_memory(101, seg, largest), dos::kNotEnoughMemory);
    EXPECT_EQ(largest, 100);
    EXPECT_EQ(dos::extended_error(), dos::kNotEnoughMemory);
}

TEST_F(Memory, BlocksFollowEachOtherAndDoNotOverlap) {
    uint16_t a = alloc(10), b = alloc(20), c = alloc(30);
    // Segments are paragraph addresses, so 10 paragraphs put the next block exactly 10 higher,
    // with no gap for a header.
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(c, b + 20);
    ASSERT_EQ(dos::block_bytes(a), 160u);
    ASSERT_EQ(dos::block_bytes(b), 320u);
    // b is filled before its neighbours, so a write past the end of a or before the start of c
    // would damage the 0x5A pattern.
    std::memset(dos::segment_pointer(b), 0x5A, dos::block_bytes(b));
    std::memset(dos::segment_pointer(a), 0xA5, dos::block_bytes(a));
    std::memset(dos::segment_pointer(c), 0xA5, dos::block_bytes(c));
    const uint8_t* pb = dos::segment_pointer(b);
    for (uint32_t i = 0; i < dos::block_bytes(b); ++i) ASSERT_EQ(pb[i], 0x5A) << i;
    EXPECT_EQ(dos::largest_free_block(), 40);
}

TEST_F(Memory, FirstFitOverAFragmentedArenaAndMergingOnFree) {
    uint16_t a = alloc(10), b = alloc(20), c = alloc(30);
    ASSERT_EQ(dos::free_memory(b), dos::kOk);  // holes: 20 in the middle, 40 at the end
    EXPECT_EQ(dos::largest_free_block(), 40);
    // 25 paragraphs out of the 40 at the end leave 15 there.
    uint16_t d = alloc(25);                     // too big for the middle hole
    EXPECT_EQ(d, c + 30);
    uint16_t e = alloc(15);                     // first hole that fits
    EXPECT_EQ(e, b);
    EXPECT_EQ(dos::largest_free_block(), 15);   // 5 after e, 15 at the end
    // e goes back with free space on both sides, then d closes the last gap, so merging is needed
    // both backwards and forwards.
    for (uint16_t s : {a, c, e, d}) ASSERT_EQ(dos::free_memory(s), dos::kOk);
    EXPECT_EQ(dos::largest_free_block(), 100);  // every neighbour merged again
    EXPECT_EQ(alloc(100), a);
}

TEST_F(Memory, ExhaustionReportsNoFreeBlock) {
    uint16_t a = alloc(100);
    EXPECT_EQ(dos::largest_free_block(), 0);
    // 77 is a marker: it must be overwritten with 0, not left alone.
    uint16_t seg = 0, largest = 77;
    EXPECT_EQ(dos::allocate_memory(1, seg, largest), dos::kNotEnoughMemory);
    EXPECT_EQ(largest, 0);
    ASSERT_EQ(dos::free_memory(a), dos::kOk);
    EXPECT_EQ(dos::largest_free_block(), 100);
}

TEST_F(Memory, ResizeGrowsInPlaceOnlyOverFreeSpace) {
    uint16_t a = alloc(10), b = alloc(10);
    uint16_t largest = 0;
    // a is followed by b: no room.
    EXPECT_EQ(dos::resize_memory(a, 11, largest), dos::kNotEnoughMemory);
    // For a resize, the figure is the most this block could have: its own 10 paragraphs, not the
    // 80 free elsewhere.
    EXPECT_EQ(largest, 10);
    EXPECT_EQ(dos::block_bytes(a), 160u);
    // b is followed by 80 free paragraphs.
    EXPECT_EQ(dos::resize_memory(b, 91, largest), dos::kNotEnoughMemory);
    // 10 of its own plus 80 behind it.
    EXPECT_EQ(largest, 90);
    dos::segment_pointer(b)[0] = 0x42;
    EXPECT_EQ(dos::resize_memory(b, 50, largest), dos::kOk);
    EXPECT_EQ(dos::block_bytes(b), 800u);
    EXPECT_EQ(dos::segment_pointer(b)[0], 0x42);  // same place, contents kept
    EXPECT_EQ(dos::largest_free_block(), 40);
    // Shrinking always works; the tail joins the free space after it.
    EXPECT_EQ(dos::resize_memory(b, 5, largest), dos::kOk);
    EXPECT_EQ(dos::block_bytes(b), 80u);
    // The 45 paragraphs given up join the 40 already free.
    EXPECT_EQ(dos::largest_free_block(), 85);
    // Freeing b makes room for a to grow.
    ASSERT_EQ(dos::free_memory(b), dos::kOk);
    EXPECT_EQ(dos::resize_memory(a, 100, largest), dos::kOk);
    EXPECT_EQ(dos::largest_free_block(), 0);
}

TEST_F(Memory, SegmentsThatAreNotBlocksAreRefused) {
    uint16_t a = alloc(10);
    uint16_t b = alloc(10);
    ASSERT_EQ(dos::free_memory(b), dos::kOk);
    uint16_t largest = 0;
    // In turn: inside a live block, a freed block, zero, just below the first block, and the top
    // of the range.
    for (uint16_t seg : {uint16_t(a + 1), b, uint16_t(0), uint16_t(a - 1), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(seg);
        EXPECT_EQ(dos::free_memory(seg), dos::kInvalidBlock);
        EXPECT_EQ(dos::resize_memory(seg, 1, largest), dos::kInvalidBlock);
        EXPECT_EQ(dos::segment_pointer(seg), nullptr);
        EXPECT_EQ(dos::block_bytes(seg), 0u);
    }
    EXPECT_EQ(dos::extended_error(), dos::kInvalidBlock);
    // The refused resizes to 1 paragraph did not touch the neighbouring live block.
    EXPECT_EQ(dos::block_bytes(a), 160u);
}

TEST(MemoryDefault, DefaultMachineHas560K) {
    qdtest::TempDir root;
    dos::configure(qdtest::test_settings(root));
    // 64 paragraphs make 1K, so this is 35840, which still fits the 16-bit counts.
    EXPECT_EQ(dos::largest_free_block(), 560 * 64);
    uint16_t seg = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(560 * 64, seg, largest), dos::kOk);
    EXPECT_EQ(dos::block_bytes(seg), 560u * 1024u);
}

}  // namespace
