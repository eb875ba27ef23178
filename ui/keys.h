// The key reader: every key passes through next_key, which collects the bytes
// of one key press and turns the terminal profile's key definitions (lines
// 1-20) into one-byte key codes; line 21 gives its first byte back. Codes:
//   definitions 1-10 -> 201-210, 11 home -> 211, 12 end -> 213,
//   13 page up -> 212, 14 page down -> 214, 15 up -> 21, 16 down -> 25,
//   17 left -> 22, 18 right -> 24, 19 insert -> 215, 20 delete -> 216.
// Bytes left over from one read (two keys sent at once, the tail of an
// unknown sequence) are kept and given out by the next calls without reading.
//
// The field editor edits a text in place on the PC display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/screen_port.h"

namespace qd::ui {

struct UiState;

// The key codes. Plain characters come as themselves; these are the ones
// the screens act on. The control keys are what the keyboard gives for them
// on every terminal: Ctrl-U, -V, -X and -Y are the cursor keys themselves.
constexpr uint8_t kKeyNone = 0;         // a sequence that matched no definition
constexpr uint8_t kKeyCtrlA = 1;        // accepts a form
constexpr uint8_t kKeyCtrlD = 4;        // the other field of a form
using qd::kKeyCtrlE;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyCtrlK = 11;       // help, as key 209
using qd::kKeyEnter;
using qd::kKeyEsc;
constexpr uint8_t kKeyRubout = 127;     // what many terminals send for backspace
constexpr uint8_t kKeyUp = 21, kKeyDown = 25, kKeyLeft = 22, kKeyRight = 24;
// Definitions 1-10 (F1-F10 on a PC): 1-7 mean what each screen makes them
// (in the main menu L, R, C, M, T, A, G), 8 accepts (the main menu's D),
// 9 is help and 10 leaves the screen.
constexpr uint8_t kKeyFunction1 = 201, kKeyFunction2 = 202, kKeyFunction3 = 203, kKeyFunction4 = 204,
                  kKeyFunction5 = 205, kKeyFunction6 = 206, kKeyFunction7 = 207;
constexpr uint8_t kKeyAccept = 208, kKeyHelp = 209;
using qd::kKeyLeave;
constexpr uint8_t kKeyHome = 211, kKeyEnd = 213, kKeyPageUp = 212, kKeyPageDown = 214;
constexpr uint8_t kKeyInsert = 215, kKeyDelete = 216;
constexpr size_t kKeyBufferBytes = 100;

struct KeyReader {
    std::string key_buffer;      // bytes of the current key press not yet translated
    bool key_pending = false;
    bool input_ended = false;    // the keyboard reported the end of input
};

// The code of definition line 1-20 (0 for others).
uint8_t definition_code(int line);

// The next key code; waits for a key. At the end of input it gives Esc,
// so that every screen can be left.
uint8_t next_key(UiState& ui);
// A key can be had without waiting (bytes left over count).
bool key_waiting(const UiState& ui);
void flush_keys(UiState& ui);
// Returns when `hundredths` have passed (across midnight too) or a key is
// waiting; the key stays unread.
void timed_wait(UiState& ui, uint16_t hundredths);
// The yes rule: either byte of the control record's yesvalue word.
bool is_yes_key(uint16_t yesvalue, uint8_t key);

// Edits `text` in the field of max_length + 1 cells from (row, column) on the
// PC display. exit_keys: the codes that end the editing (up to a 0; letters
// match in either case); a first byte 255 ends at once after the first
// display with -2; a first byte 254 accepts letters and digits only. Returns
// the key that ended the editing, or -1 when a character found no room.
// `cursor` is the position in the text, in and out. Characters 128 and above
// are never accepted.
int edit_field(UiState& ui, int row, int column, int max_length, std::string& text,
               std::string_view exit_keys, int& cursor, uint8_t text_attribute,
               uint8_t field_attribute);

}  // namespace qd::ui
