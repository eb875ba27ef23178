/*
 * A DOS memory block is owned through segment_ alone, with 0 for nothing held; moving, freeing and
 * releasing each swap in 0, so a block is given back once at most.
 */
#include "core/arena_block.h"

#include <utility>

#include "platform/dos.h"

namespace qd {

ArenaBlock::ArenaBlock(ArenaBlock&& other) noexcept : segment_(std::exchange(other.segment_, 0)) {}

ArenaBlock& ArenaBlock::operator=(ArenaBlock&& other) noexcept {
    if (this != &other) {
        free();
        segment_ = std::exchange(other.segment_, 0);
    }
    return *this;
}

ArenaBlock::~ArenaBlock() { free(); }

uint16_t ArenaBlock::allocate(uint16_t paragraphs, uint16_t& largest) {
    // The old block goes back before the request, so a failed call leaves the object empty.
    free();
    uint16_t segment = 0;
    uint16_t error = dos::allocate_memory(paragraphs, segment, largest);
    if (error == dos::kOk) segment_ = segment;
    return error;
}

uint8_t* ArenaBlock::bytes() const { return segment_ != 0 ? dos::segment_pointer(segment_) : nullptr; }

void ArenaBlock::free() {
    if (segment_ != 0) dos::free_memory(std::exchange(segment_, 0));
}

uint16_t ArenaBlock::release() { return std::exchange(segment_, 0); }

}  // namespace qd
