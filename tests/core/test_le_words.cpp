// The index files' 16-bit words: low byte first, each byte taken unsigned.
#include <gtest/gtest.h>

#include <string>

#include "core/le_words.h"

namespace {

// The two bytes in file order and the word they form, low + 256 * high: 0x14 and 0x50 give 20 +
// 256 * 80 = 20500.
struct WordCase {
    uint8_t low, high;
    uint16_t value;
};

// Bytes with the top bit set are the ones a signed char would spoil.
constexpr WordCase kWords[] = {
    {0x00, 0x00, 0x0000}, {0x01, 0x00, 0x0001}, {0x00, 0x01, 0x0100}, {0x34, 0x12, 0x1234},
    {0xFF, 0x00, 0x00FF}, {0x00, 0xFF, 0xFF00}, {0x80, 0x7F, 0x7F80}, {0x7F, 0x80, 0x807F},
    {0xFF, 0xFF, 0xFFFF}, {0x14, 0x50, 20500},
};

TEST(LeWords, EachWordIsItsLowByteThenItsHighByte) {
    for (const WordCase& c : kWords) {
        const uint8_t raw[2] = {c.low, c.high};
        EXPECT_EQ(qd::le_word(raw), c.value) << std::hex << c.value;
        // The second argument of le_word is a byte offset, not a word index: with 'x' at 0, the
        // word starts at the odd offset 1.
        const std::string bytes = {'x', static_cast<char>(c.low), static_cast<char>(c.high), 'y'};
        EXPECT_EQ(qd::le_word(bytes, 1), c.value) << std::hex << c.value;

        // The filler on both sides shows that just two bytes are stored.
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        qd::put_le_word(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[1], c.low);
        EXPECT_EQ(out[2], c.high);
        EXPECT_EQ(out[3], 0xAA) << "nothing past the word is written";

        // Writing into a string overwrites in place, so the four bytes stay four; append_le_word
        // below lengthens its string by two.
        std::string in_string(4, '\xAA');
        qd::put_le_word(in_string, 2, c.value);
        EXPECT_EQ(in_string, std::string("\xAA\xAA") + static_cast<char>(c.low) + static_cast<char>(c.high));

        std::string appended = "h";
        qd::append_le_word(appended, c.value);
        EXPECT_EQ(appended, std::string("h") + static_cast<char>(c.low) + static_cast<char>(c.high));
    }
}

}  // namespace
