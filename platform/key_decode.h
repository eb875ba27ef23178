// How bytes from the host terminal become console input bytes (the keyboard
// and its tests only).
#pragma once

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace dos {

// Stands in the output for Ctrl-C: the keyboard raises Ctrl-Break there.
constexpr int kBreakMark = -2;

// Moves every complete key at the front of `pending` (bytes as the host
// terminal sent them) into `out` as console bytes (0 and a scan code for an
// extended key). A key cut off at the end stays in `pending` unless `flush`
// (no more bytes came within the escape delay, or the input ended): then
// its bytes count as typed one by one (a lone Esc is the Esc key).
void decode_keys(std::string& pending, KeyboardMode mode, bool flush, std::vector<int>& out);

}  // namespace dos
