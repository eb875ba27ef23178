// Typed input on the full screen: a line typed after a prompt, and a number
// of a few digits in a field. The keys every screen reads alike live here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/keys.h"

namespace qd::ui {

struct UiState;

inline bool is_accept_key(uint8_t k) { return k == 'A' || k == 'a' || k == kKeyAccept; }
inline bool is_leave_key(uint8_t k) { return k == 'E' || k == 'e' || k == kKeyEsc || k == kKeyLeave; }
inline bool is_help_key(uint8_t k) { return k == 'H' || k == 'h' || k == kKeyHelp; }
// Esc, Ctrl-E and key 210 give up a typed line.
inline bool is_cancel_key(uint8_t k) { return k == kKeyEsc || k == kKeyCtrlE || k == kKeyLeave; }

constexpr size_t kInputLineMax = 80;

// A line typed after the text shown at (row, column); the input goes on from
// where the text ends. Backspace removes, Enter ends; Esc, Ctrl-E and key 210
// cancel (false), as does the end of the keyboard input. At most
// kInputLineMax characters are taken.
bool read_input_line(UiState& ui, int row, int column, std::string_view prompt, std::string& text);

// Number input: digits typed after a first one, shown from (row, column).
enum class NumberEnd : uint8_t { kEnter, kAccept, kLeave };
struct NumberResult {
    NumberEnd end;
    bool has_digits;
    unsigned value;
};
// What a 0 typed before any other digit does: it stands alone as the number
// 0 (no digit follows it), or it is not taken, so 0080 gives 80.
enum class LeadingZero : uint8_t { kStandsAlone, kNotTaken };
// At most `max_digits` digits; backspace removes the last one, Enter ends,
// A/a/208 end and accept the screen, Esc/E/e/210 drop the number and leave
// the screen.
NumberResult number_input(UiState& ui, int row, int column, uint8_t first_digit, int max_digits,
                          LeadingZero zero = LeadingZero::kStandsAlone);

}  // namespace qd::ui
