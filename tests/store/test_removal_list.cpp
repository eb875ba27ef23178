// The removal list's bytes: the file numbers as a completion reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/removal.h"

namespace qd::store {
namespace {

TEST(RemovalList, BytesAsACompletionReadsThem) {
    std::string full;
    // Each number takes two bytes, so this list runs three numbers past what a completion reads.
    // Those three must be missing from the result.
    for (uint16_t k = 1; k <= kRemovalListReadMax / 2 + 3; ++k) full += encode_removal_list({k});
    std::vector<uint16_t> first_500;
    for (uint16_t k = 1; k <= kRemovalListReadMax / 2; ++k) first_500.push_back(k);
    // Literals with zero bytes are given their length, or they would end at the first zero. An odd
    // byte makes the result false only within the bytes read, and the whole numbers before it
    // still count.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<uint16_t> files;
        bool even;
    } cases[] = {
        {"empty", "", {}, true},
        {"one byte", "\x07", {}, false},
        {"little-endian", std::string("\x01\x00\x34\x12\xFF\xFF", 6), {1, 0x1234, 0xFFFF}, true},
        {"trailing odd byte", std::string("\x05\x00\x09", 3), {5}, false},
        {"beyond the bytes read", full, first_500, true},
        {"odd byte beyond the bytes read", full + "\x01", first_500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 99 must disappear even when the list holds no number.
        std::vector<uint16_t> files{99};
        EXPECT_EQ(decode_removal_list(c.bytes, files), c.even);
        EXPECT_EQ(files, c.files);
    }
}

TEST(RemovalList, WrittenInTheOrderGiven) {
    const std::vector<uint16_t> files{300, 2, 0x0102};
    const std::string bytes = encode_removal_list(files);
    // 300 is 012Ch and is stored as 2C 01. The numbers are not sorted.
    EXPECT_EQ(bytes, std::string("\x2C\x01\x02\x00\x02\x01", 6));
    std::vector<uint16_t> back;
    EXPECT_TRUE(decode_removal_list(bytes, back));
    EXPECT_EQ(back, files);
}

}  // namespace
}  // namespace qd::store
