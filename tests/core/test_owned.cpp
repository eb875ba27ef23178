// Files and memory blocks that give themselves back: an OpenFile closes its
// handle, an ArenaBlock frees its block, on every way out of a scope.
#include <gtest/gtest.h>

#include <utility>

#include "core/arena_block.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "testkit/machine.h"

namespace {

// Each test runs on a fresh emulated DOS whose drive C is the temporary directory root_, with a
// closed three-byte A.QDX already on it. The tests copy the raw handle or segment number out of
// its owner first, then ask the dos layer about it after the owner has closed, moved or gone out
// of scope. Files are judged by the two probes still_open and free_to_open, memory by the size of
// the largest free block before and after.
class Owned : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root_);
        dos::Handle h = 0;
        ASSERT_EQ(dos::create_file("C:\\A.QDX", 0, h), dos::kOk);
        ASSERT_EQ(dos::write_file(h, "abc", 3, written_), dos::kOk);
        ASSERT_EQ(dos::close_file(h), dos::kOk);
    }
    // Whether a handle is still open: a seek on it says.
    static bool still_open(dos::Handle h) {
        uint32_t at = 0;
        // Moving by 0 from the current position leaves the file position alone, so the probe can
        // run between reads.
        return dos::seek_file(h, 0, dos::kSeekCur, at) == dos::kOk;
    }
    // Whether another open with deny-all gets in (it cannot while a handle is open).
    static bool free_to_open() {
        dos::Handle h = 0;
        // Asks for read and write with deny-all, which clashes even with a holder that only reads.
        // The probe closes its own handle again, so it can be repeated.
        if (dos::open_file("C:\\A.QDX", dos::kReadWrite | dos::kDenyAll, h) != dos::kOk) return false;
        dos::close_file(h);
        return true;
    }

    qdtest::TempDir root_;
    qd::FrameState fs_;
    uint16_t written_ = 0;
};

TEST_F(Owned, AnOpenFileClosesAtTheEndOfItsScope) {
    dos::Handle h = 0;
    {
        qd::OpenFile f;
        ASSERT_EQ(qd::fl_open(fs_, "c:\\a.qdx", dos::kRead | dos::kDenyWrite, f), qd::kStatusOk);
        ASSERT_TRUE(f.is_open());
        h = f.handle();
        EXPECT_TRUE(still_open(h));
        EXPECT_FALSE(free_to_open());
        char buf[8];
        uint16_t got = 0;
        // The buffer has room for 8 bytes but the file holds 3: a short read is still kStatusOk,
        // and only got tells the length.
        EXPECT_EQ(qd::fl_read(fs_, f, buf, sizeof buf, got), qd::kStatusOk);
        EXPECT_EQ(got, 3);
    }
    EXPECT_FALSE(still_open(h));
    EXPECT_TRUE(free_to_open());
}

TEST_F(Owned, CloseGivesTheStatusAndClosesOnce) {
    qd::OpenFile f;
    ASSERT_EQ(qd::fl_create(fs_, "c:\\b.qdx", 0, f), qd::kStatusOk);
    dos::Handle h = f.handle();
    uint16_t written = 0;
    EXPECT_EQ(qd::fl_write(fs_, f, "xy", 2, written), qd::kStatusOk);
    EXPECT_EQ(f.close(), qd::kStatusOk);
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(still_open(h));
    EXPECT_EQ(f.close(), qd::kStatusOk);   // nothing open: nothing closed, no failure
    EXPECT_EQ(std::filesystem::file_size(root_.path() / "b.qdx"), 2u);
}

TEST_F(Owned, AFailedOpenHoldsNothingAndAReopenClosesTheFirstFile) {
    qd::OpenFile f;
    ASSERT_EQ(qd::fl_open(fs_, "c:\\a.qdx", dos::kRead | dos::kDenyAll, f), qd::kStatusOk);
    dos::Handle first = f.handle();
    testing::internal::CaptureStdout();   // the failed open sounds the bell
    // f still owns the first file here. The failed open must leave it empty rather than holding
    // the old handle.
    EXPECT_EQ(qd::fl_open(fs_, "c:\\missing.qdx", dos::kRead, f), qd::kOpenNotFound);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(still_open(first));
    EXPECT_TRUE(free_to_open());
}

TEST_F(Owned, AMovedFileIsClosedByItsNewOwnerOnly) {
    dos::Handle h = 0;
    qd::OpenFile outer;
    {
        qd::OpenFile f;
        ASSERT_EQ(qd::fl_open(fs_, "c:\\a.qdx", dos::kRead | dos::kDenyAll, f), qd::kStatusOk);
        h = f.handle();
        outer = std::move(f);
        EXPECT_FALSE(f.is_open());
    }
    // The destructor of f has run by now, so an open handle proves that the move took ownership
    // away from it.
    EXPECT_TRUE(still_open(h));
    EXPECT_EQ(outer.handle(), h);
    qd::OpenFile last(std::move(outer));
    EXPECT_FALSE(outer.is_open());
    EXPECT_EQ(last.close(), qd::kStatusOk);
    EXPECT_FALSE(still_open(h));
}

TEST_F(Owned, AnArenaBlockIsFreedAtTheEndOfItsScope) {
    const uint16_t before = dos::largest_free_block();
    uint16_t segment = 0;
    {
        qd::ArenaBlock b;
        uint16_t largest = 0;
        ASSERT_EQ(b.allocate(100, largest), dos::kOk);
        ASSERT_TRUE(b.held());
        segment = b.segment();
        EXPECT_EQ(b.bytes(), dos::segment_pointer(segment));
        EXPECT_LT(dos::largest_free_block(), before);
    }
    EXPECT_EQ(dos::largest_free_block(), before);
    EXPECT_EQ(dos::segment_pointer(segment), nullptr);
}

TEST_F(Owned, ArenaBlockAllocateReleaseAndMove) {
    const uint16_t before = dos::largest_free_block();
    uint16_t largest = 0;
    qd::ArenaBlock b;
    // One unit more than the largest free block must fail, and largest then reports what would
    // have fitted.
    EXPECT_EQ(b.allocate(static_cast<uint16_t>(before + 1), largest), dos::kNotEnoughMemory);
    EXPECT_FALSE(b.held());
    EXPECT_EQ(b.bytes(), nullptr);
    EXPECT_EQ(largest, before);

    ASSERT_EQ(b.allocate(10, largest), dos::kOk);
    ASSERT_EQ(b.allocate(20, largest), dos::kOk);   // the first block is given back
    // Exactly 20 units are missing, so the block of 10 no longer counts.
    EXPECT_EQ(dos::largest_free_block(), before - 20);

    qd::ArenaBlock moved(std::move(b));
    EXPECT_FALSE(b.held());
    // After release() no owner frees the segment, so the test must do it itself or the last check
    // would fail.
    uint16_t kept = moved.release();
    EXPECT_FALSE(moved.held());
    EXPECT_NE(dos::segment_pointer(kept), nullptr);   // released: still allocated
    EXPECT_EQ(dos::free_memory(kept), dos::kOk);
    EXPECT_EQ(dos::largest_free_block(), before);
}

}  // namespace
