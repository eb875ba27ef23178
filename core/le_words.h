// The 16-bit numbers inside the index list's files are stored low byte
// first, whatever the order of the machine reading them. Every reader and
// writer of such a word in a buffer of file bytes goes through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qd {

// The word whose low byte is at[0] and high byte at[1].
constexpr uint16_t le_word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

constexpr void put_le_word(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The same in a string of file bytes: each char is taken as the byte it
// holds (a char may be signed). Bytes at and at + 1 must lie inside.
inline uint16_t le_word(std::string_view bytes, size_t at) {
    return le_word(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

inline void put_le_word(std::string& bytes, size_t at, uint16_t value) {
    put_le_word(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
}

inline void append_le_word(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

}  // namespace qd
