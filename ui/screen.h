// Screen output: texts at a row and column in one of twelve styles, lines of
// a screen text table, cleared rows, the cursor, scrolled windows.
//
// Two paths lie behind every call. On a PC display (direct video) characters
// and attributes go straight into the text memory; in terminal mode (profile
// parameter 1 not 0) characters and the profile's control strings go to the
// standard output, and the PC display is never touched.
//
// Rows are relative to one of four areas (offsets 0, 4, 4, 20); columns and
// rows given to set_cursor are absolute. Styles 0 (and below) normal, 1-3
// highlight (color1 low and high byte), 4-9 the bytes of color2-color4,
// 10 light grey, 11 blinking light grey.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/screen_port.h"

namespace qd {
struct FrameState;
}

namespace qd::ui {

struct UiState;

constexpr int kAreaOffset[4] = {0, 4, 4, 20};
// The areas by what they hold: the whole screen (rows are screen rows), the
// body of menus and forms and the body of lists and help (both from screen
// row 4), and the lower part of the screen (from row 20).
constexpr int kAreaScreen = 0, kAreaBody = 1, kAreaList = 2, kAreaLower = 3;
// The screen's width, fixed rows and styles (core/screen_port.h).
using qd::kScreenWidth;
using qd::kLastColumn;
using qd::kLastScreenRow;
using qd::kMessageRow;
using qd::kTitleRow;
using qd::kInfoRow;
using qd::kStyleNormal;
using qd::kStyleHighlight;
constexpr uint8_t kPlainAttribute = 0x07;
constexpr uint8_t kBlinkAttribute = 0x87;

// Display state, set up once at start-up.
struct DisplayState {
    bool color_adapter = true;           // false for an 80x25 monochrome adapter
    uint16_t screen_segment = 0xB800;
    bool retrace_wait = false;
    bool terminal_mode = false;
    uint16_t screen_rows = 25;
    uint16_t color[4] = {0x7007, 0x7007, 0x7007, 0x7007};   // color1-color4 of the control record
};

// Module start: the adapter from the BIOS equipment word (bits 4-5 = 3: monochrome).
void detect_adapter(UiState& ui);
// The control record's colour words color1-color4.
void set_colors(UiState& ui, const uint16_t colors[4]);
// After the terminal profile is parsed: terminal mode and screen rows from its
// parameters, and the retrace decision (colour adapter with bit 0 of `misc` clear).
void choose_display(UiState& ui, uint16_t misc);

uint8_t style_attribute(const UiState& ui, int style);

// Writes at most `max_length` characters of `text` from (row + area offset,
// column); a negative column counts as 0; an empty text writes nothing, not
// even a cursor move. On a PC display a text longer than the rest of the row
// runs on into the next row, and the cursor is left just after the text.
void show_text(UiState& ui, int area, int row, int column, int max_length, std::string_view text,
               int style);
// Line `line` of table `table` (fetched as get_line does), cut to 80 characters.
void show_table_line(UiState& ui, int area, int row, int column, int table, int line,
                     bool fit_to_blank, int width, int style);
// Where a line of screen text table 1 is shown: its area, row and column,
// its style, and its width (0: the line as fetched, trailing blanks dropped;
// above 0: padded or cut to that many characters).
struct LinePlace {
    int area = kAreaScreen;
    int row = 0;
    int column = 0;
    int style = kStyleNormal;
    int width = 0;
};
// Line `line` of table 1 at its place, e.g. show_screen_line(ui, {.row = 3}, line).
void show_screen_line(UiState& ui, const LinePlace& place, int line);
// The title bar: line `line` of table 1 on row 1, padded to the full width in
// the highlight style, so nothing of an earlier, longer title stays.
void show_title(UiState& ui, int line);
// A text alone on its row: the row is cleared (style 0), then the text is
// written from `column`, so nothing of a longer text before it stays.
void show_alone(UiState& ui, int area, int row, int column, std::string_view text, int style);
void show_at_cursor(UiState& ui, int style, std::string_view text);
// A cell of a grid of names at an absolute column and row, selected or not.
// On a PC display the characters go into the text memory in color1's low
// byte, or its high byte when selected (07h and 70h on a monochrome
// adapter), and the cursor stays where it is. On a terminal the cursor is
// placed and the name written, a selected one between the highlight and the
// normal string; a control byte in the name (names come from files other
// programs write) shows as '?', so it is never taken for part of a sequence.
void show_grid_cell(UiState& ui, int column, int row, std::string_view name, bool selected);
// Rows first to last of the area, each 80 blanks in style 0 (terminal: clear to end of line).
void clear_rows(UiState& ui, int area, int first, int last);
// One row of the screen (area 0) cleared.
inline void clear_row(UiState& ui, int row) { clear_rows(ui, kAreaScreen, row, row); }
// Absolute position. Terminal mode: string 2, the two-digit 1-based row and
// column in the profile's order with string 3 between, string 4.
void set_cursor(UiState& ui, int column, int row);
// Lines in the 14-line cell of a monochrome adapter (scaled on a colour one);
// hidden: (false, 0, 13), underline (true, 12, 13), block (true, 0, 13).
void set_cursor_shape(UiState& ui, bool visible, int start, int end);
// BIOS scroll of a window: up for direction 0, else down; 0 lines clears it.
void scroll_region(UiState& ui, int lines, uint8_t attribute, int top, int left, int bottom,
                   int right, int direction);
void set_display_mode(UiState& ui, uint8_t mode);
// Rows 0-24 cleared to attribute 7 (0 in the graphics modes 4-6).
void clear_screen(UiState& ui);

// Shapes used by the screens.
void hide_cursor(UiState& ui);
void underline_cursor(UiState& ui);
void block_cursor(UiState& ui);

// Start-up's last step before the menu: on a direct-video display the cursor
// is hidden; the profile's screen rows are cleared; the message routines and
// the file layer draw through the state's screen port from now on.
void setup_full_screen(qd::FrameState& fs, UiState& ui);
// Leaving: the tenth control string in terminal mode, else the video mode
// set back (3 colour, 7 monochrome, which clears); then the reset string.
void restore_screen(UiState& ui);

// The message routines' and file layer's view of the full screen.
class UiScreenPort : public qd::ScreenPort {
public:
    explicit UiScreenPort(UiState& ui) : ui_(ui) {}
    void show_at(int row, int column, std::string_view text, int style) override;
    void clear_row(int row) override;
    void set_cursor(int row, int column) override;
    void timed_wait(uint16_t hundredths) override;
    void flush_keys() override;
    uint8_t next_key() override;

private:
    UiState& ui_;
};

}  // namespace qd::ui
