// The search characters of an index list: the wildcard, the opening and
// closing parenthesis characters, and the special character table of 16
// further characters (0 = empty entry). The editors keep them apart from one
// another, from letters and digits, and from the reserved characters.
#pragma once

#include <array>
#include <cstdint>

namespace qd::setup {

struct ConfigEnv;

constexpr std::array<uint8_t, 6> kReservedChars = {'[', ']', '?', '$', '%', '.'};

bool is_reserved_char(uint8_t c);
// Keys that may become the wildcard or a parenthesis: 33-176 but no letter.
bool is_choosable_key(uint8_t c);

// The characters the table editor keeps apart.
struct SearchChars {
    uint8_t open = 0, close = 0, wildcard = 0;
    std::array<uint8_t, 16> table{};   // entry k (1-16) at index k - 1
};

// May entry `k` (1-16) hold `c`? 0 always; never 1-32, digits, letters,
// reserved characters, the parentheses, the wildcard or another entry's character.
bool special_available(const SearchChars& sc, int k, uint8_t c);
// "+" and "-": the next available code above (255 is followed by 0) or below
// (0 is followed by 255) the entry's character.
uint8_t special_next_up(const SearchChars& sc, int k);
uint8_t special_next_down(const SearchChars& sc, int k);
// Cursor right and left in the order 1, 9, 2, 10, ... 8, 16.
int special_right(int k);
int special_left(int k);

// The search characters menu. A change to the wildcard or a parenthesis that
// the busy index list refuses goes back to the configuration menu at once.
void search_characters_menu(ConfigEnv& env);

}  // namespace qd::setup
