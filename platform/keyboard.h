// The keyboard of the host terminal as DOS console input (functions 08h and
// 0Bh) gives it. Installed with dos::set_key_source(dos::host_keyboard()), so
// dos::console_read() and dos::console_input_waiting() deliver its bytes.
//
// PC-display mode (KeyboardMode::kPc): the bytes a PC keyboard gives:
//   printable characters in code page 437 (typed UTF-8 is converted),
//   Enter 13, Esc 27 (a lone Esc is known after a short delay), backspace 8
//   (the host's DEL too), Tab 9, control keys as their codes,
//   and 0 followed by the scan code for the extended keys:
//     F1-F10 3Bh-44h, Home 47h, Up 48h, PgUp 49h, Left 4Bh, Right 4Dh,
//     End 4Fh, Down 50h, PgDn 51h, Ins 52h, Del 53h.
//   Escape sequences the keyboard does not know are dropped whole.
// Terminal mode (KeyboardMode::kTerminal): the host terminal is raw (no echo,
//   no line editing, no translation of CR, LF or output); bytes pass unchanged
//   apart from characters 128-255, which arrive as code page 437 (from the
//   host's UTF-8). The terminal profile decodes the key sequences. Output in
//   this mode is dos::console_write, also unchanged apart from 128-255.
//
// In both modes Ctrl-C (byte 3) reaches the Ctrl-Break vector
// (dos::raise_break); when the handler returns, reading goes on.
// Every read and every status check first refreshes the display.
// At the end of input (host standard input closed) reads give -1.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace dos {

enum class KeyboardMode : uint8_t { kPc, kTerminal };

// Switches the mode. Terminal mode gives the host terminal back from the
// full-screen display and makes it raw; PC mode puts output processing back.
void keyboard_mode(KeyboardMode mode);
KeyboardMode keyboard_mode();

// The host keyboard (standard input) as a key source.
KeySource* host_keyboard();

// How long (hundredths of a second) the keyboard waits after an Esc for the
// rest of a key's sequence before taking it as the Esc key. Default 5.
void set_escape_delay(uint16_t hundredths);

// Discards bytes read from the host and not yet delivered.
void keyboard_reset();

}  // namespace dos
