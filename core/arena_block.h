// A block of the memory arena that gives itself back.
#pragma once

#include <cstdint>

namespace qd {

// A block taken for one purpose and given back by the same operation, when
// the ArenaBlock goes out of scope, so no return path keeps it. release()
// hands the block on to an owner that keeps it longer (the screen text
// buffer, kept for the whole run).
class ArenaBlock {
public:
    ArenaBlock() = default;
    ArenaBlock(const ArenaBlock&) = delete;
    ArenaBlock& operator=(const ArenaBlock&) = delete;
    ArenaBlock(ArenaBlock&& other) noexcept;
    ArenaBlock& operator=(ArenaBlock&& other) noexcept;
    ~ArenaBlock();

    // Takes a block of `paragraphs` (a block held before is given back
    // first). The DOS error, 0 when the block was taken; on a failure
    // `largest` is the largest free block.
    uint16_t allocate(uint16_t paragraphs, uint16_t& largest);

    bool held() const { return segment_ != 0; }
    uint16_t segment() const { return segment_; }
    uint8_t* bytes() const;
    void free();
    // The segment, no longer given back by this object.
    uint16_t release();

private:
    uint16_t segment_ = 0;
};

}  // namespace qd
