// Conventional memory: a first-fit arena of 16-byte paragraphs over a real
// buffer. A block's segment is the arena's base segment plus the index of its
// first paragraph, as DOS hands out segments above the program.
#include <cstring>
#include <map>
#include <vector>

#include "platform/dos.h"
#include "platform/machine_internal.h"

namespace dos {
namespace {

constexpr uint16_t kBaseSegment = 0x1000;
constexpr uint32_t kMaxParagraphs = 0x10000u - kBaseSegment;  // segments stay 16-bit

struct Block {
    uint32_t size = 0;  // paragraphs
    bool used = false;
};

struct Arena {
    std::vector<uint8_t> bytes;
    std::map<uint32_t, Block> blocks;  // first paragraph -> block; covers the arena without gaps
};

Arena g_arena;

uint32_t largest_free() {
    uint32_t best = 0;
    for (const auto& [start, b] : g_arena.blocks)
        if (!b.used && b.size > best) best = b.size;
    return best;
}

// The used block starting at `segment`, or end().
std::map<uint32_t, Block>::iterator find_block(uint16_t segment) {
    if (segment < kBaseSegment) return g_arena.blocks.end();
    auto it = g_arena.blocks.find(static_cast<uint32_t>(segment - kBaseSegment));
    if (it == g_arena.blocks.end() || !it->second.used) return g_arena.blocks.end();
    return it;
}

// Merges the free block at `it` with a free block that follows it.
void merge_with_next(std::map<uint32_t, Block>::iterator it) {
    auto next = std::next(it);
    if (next != g_arena.blocks.end() && !next->second.used && !it->second.used) {
        it->second.size += next->second.size;
        g_arena.blocks.erase(next);
    }
}

// Splits `it` so that it keeps `size` paragraphs; the rest becomes free.
void split(std::map<uint32_t, Block>::iterator it, uint32_t size) {
    uint32_t rest = it->second.size - size;
    if (rest == 0) return;
    it->second.size = size;
    auto tail = g_arena.blocks.emplace(it->first + size, Block{rest, false}).first;
    merge_with_next(tail);
}

uint16_t to16(uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }

uint16_t fail(uint16_t error) {
    detail::set_last_error(error);
    return error;
}

}  // namespace

namespace detail {
void reset_memory(const Settings& s) {
    uint32_t paragraphs = s.memory_paragraphs > kMaxParagraphs ? kMaxParagraphs : s.memory_paragraphs;
    g_arena.bytes.assign(static_cast<size_t>(paragraphs) * 16, 0);
    g_arena.blocks.clear();
    if (paragraphs) g_arena.blocks.emplace(0, Block{paragraphs, false});
}
}  // namespace detail

uint16_t allocate_memory(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    // A block always owns at least one paragraph, so that its segment is its own.
    uint32_t want = paragraphs ? paragraphs : 1;
    for (auto it = g_arena.blocks.begin(); it != g_arena.blocks.end(); ++it) {
        if (it->second.used || it->second.size < want) continue;
        split(it, want);
        it->second.used = true;
        segment = static_cast<uint16_t>(kBaseSegment + it->first);
        largest = to16(largest_free());
        return kOk;
    }
    largest = to16(largest_free());
    return fail(kNotEnoughMemory);
}

uint16_t free_memory(uint16_t segment) {
    auto it = find_block(segment);
    if (it == g_arena.blocks.end()) return fail(kInvalidBlock);
    it->second.used = false;
    merge_with_next(it);
    if (it != g_arena.blocks.begin()) merge_with_next(std::prev(it));
    return kOk;
}

uint16_t resize_memory(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    auto it = find_block(segment);
    if (it == g_arena.blocks.end()) {
        largest = 0;
        return fail(kInvalidBlock);
    }
    uint32_t want = paragraphs ? paragraphs : 1;
    uint32_t have = it->second.size;
    if (want <= have) {
        split(it, want);
        largest = to16(want);
        return kOk;
    }
    auto next = std::next(it);
    uint32_t possible = have;
    if (next != g_arena.blocks.end() && !next->second.used) possible += next->second.size;
    if (possible < want) {
        largest = to16(possible);
        return fail(kNotEnoughMemory);
    }
    // Grow in place over the free block that follows; what it does not need stays free.
    uint32_t next_size = next->second.size;
    g_arena.blocks.erase(next);
    it->second.size = have + next_size;
    split(it, want);
    largest = to16(want);
    return kOk;
}

uint16_t largest_free_block() { return to16(largest_free()); }

uint8_t* segment_pointer(uint16_t segment) {
    auto it = find_block(segment);
    if (it == g_arena.blocks.end()) return nullptr;
    return g_arena.bytes.data() + static_cast<size_t>(it->first) * 16;
}

uint32_t block_bytes(uint16_t segment) {
    auto it = find_block(segment);
    if (it == g_arena.blocks.end()) return 0;
    return it->second.size * 16;
}

}  // namespace dos
