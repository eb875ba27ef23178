// What the editors' screens share: lines of screen text table 1 as shown,
// the placing of texts in area 0 (at a column, centred, ending at column 79),
// the title bar, messages shown for a while, and the one yes/no question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "ui/screen.h"       // show_title
#include "ui/text_table.h"   // screen_line

namespace qd::ui {

struct UiState;

constexpr uint16_t kMessagePause = 200;   // hundredths: a message stays 2 s
constexpr int kYesNoLine = 10;
constexpr int kYesNoColumn = 56;   // in the information row

// A line holding one number directive ("%2d", "%3dK"): the directive is
// replaced by the number in its width. The screen text file is outside
// input, so the line is never used as a format itself.
std::string format_line(UiState& ui, int line, long value);
// The same line with its directive replaced by a text (appended when it has none).
std::string line_with_text(UiState& ui, int line, std::string_view text);
// Area 0 texts: at a column, centred, or ending at column 79.
void show_at(UiState& ui, int row, int column, std::string_view text, int style);
void show_centred(UiState& ui, int row, std::string_view text, int style);
void show_right(UiState& ui, int row, std::string_view text, int style);
// A text for `hundredths` (a key ends it early), then the row cleared.
void flash(UiState& ui, int row, int column, std::string_view text, int style,
           uint16_t hundredths = kMessagePause);
void flash_right(UiState& ui, int row, std::string_view text, int style, uint16_t hundredths = kMessagePause);
// Draws a text in an arbitrary display attribute (the colour samples); a
// terminal knows only normal and highlight and gets `terminal_style`.
void show_in_attribute(UiState& ui, int row, int column, std::string_view text, uint8_t attribute,
                       int terminal_style = 0);
// The catalog message without its closing blank.
std::string catalog_text(qd::Msg m);

// The shared yes/no question: line 10 in row 3 at column 56, one key, then
// row 3 cleared. True for a key of `yesvalue` (either byte). When the
// keyboard has ended nobody can answer: the answer is `when_ended`.
bool confirm(UiState& ui, uint16_t yesvalue, bool when_ended);

}  // namespace qd::ui
