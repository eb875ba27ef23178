/*
 * Builds finished texts from lines of screen text table 1 and puts them on the full screen. A
 * number or a name replaces the directive in a line, found by a scan of its own rather than by a
 * format call. The placing functions all reach show_text through show_at, with the column worked
 * out from the text's length. Timed messages and the yes/no question use a row for a moment and
 * leave it blank.
 */
#include "ui/screen_helpers.h"

#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

// Finds "%" digits "d" in a line: its start and length; false if there is none.
bool find_directive(const std::string& line, size_t& at, size_t& length, int& width) {
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] != '%') continue;
        size_t j = i + 1;
        // Digits are taken only while w is below 100, so it cannot overflow: in "%1234d" the scan
        // halts at the 4, finds no d there and looks for a later %.
        int w = 0;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9' && w < 100) w = w * 10 + (line[j++] - '0');
        if (j < line.size() && line[j] == 'd') {
            at = i;
            length = j + 1 - i;
            width = w;
            return true;
        }
    }
    return false;
}

// A field longer than its width is kept whole, never cut: "%3dK" pads 7 with two blanks, but 1234
// gives "1234K".
std::string replace_directive(const std::string& line, std::string_view text, bool pad) {
    size_t at = 0, length = 0;
    int width = 0;
    if (!find_directive(line, at, length, width)) return line + std::string(text);
    std::string field(text);
    if (pad && static_cast<int>(field.size()) < width) field.insert(0, width - field.size(), ' ');
    return line.substr(0, at) + field + line.substr(at + length);
}

}  // namespace

std::string format_line(UiState& ui, int line, long value) {
    return replace_directive(screen_line(ui, line), std::to_string(value), true);
}

std::string line_with_text(UiState& ui, int line, std::string_view text) {
    return replace_directive(screen_line(ui, line), text, false);
}

void show_at(UiState& ui, int row, int column, std::string_view text, int style) {
    show_text(ui, kAreaScreen, row, column, kScreenWidth, text, style);
}

// Half the length is rounded down, so 5 characters start at column 38. A text longer than the row
// gives a negative column, which show_text counts as 0.
void show_centred(UiState& ui, int row, std::string_view text, int style) {
    int column = kScreenWidth / 2 - static_cast<int>(text.size()) / 2;
    show_at(ui, row, column, text, style);
}

void show_right(UiState& ui, int row, std::string_view text, int style) {
    show_at(ui, row, kScreenWidth - static_cast<int>(text.size()), text, style);
}

void flash(UiState& ui, int row, int column, std::string_view text, int style, uint16_t hundredths) {
    show_at(ui, row, column, text, style);
    timed_wait(ui, hundredths);
    clear_rows(ui, kAreaScreen, row, row);
}

void flash_right(UiState& ui, int row, std::string_view text, int style, uint16_t hundredths) {
    flash(ui, row, kScreenWidth - static_cast<int>(text.size()), text, style, hundredths);
}

void show_in_attribute(UiState& ui, int row, int column, std::string_view text, uint8_t attribute,
                       int terminal_style) {
    if (ui.display.terminal_mode) {
        show_at(ui, row, column, text, terminal_style);
        return;
    }
    // A highlight style takes the high byte of color1: lend it the sample's attribute.
    uint16_t kept = ui.display.color[0];
    // Only the high byte changes: 0x7007 lent the attribute 0x1E becomes 0x1E07.
    ui.display.color[0] = static_cast<uint16_t>((kept & 0x00FF) | (attribute << 8));
    show_at(ui, row, column, text, kStyleHighlight);
    // Put back at once, since later highlighted texts read the same word.
    ui.display.color[0] = kept;
}

std::string catalog_text(qd::Msg m) {
    std::string text = qd::fetch_message(90, m);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool confirm(UiState& ui, uint16_t yesvalue, bool when_ended) {
    show_at(ui, kInfoRow, kYesNoColumn, screen_line(ui, kYesNoLine), kStyleHighlight);
    uint8_t key = next_key(ui);
    clear_rows(ui, kAreaScreen, kInfoRow, kInfoRow);
    // Tested after next_key, because the keyboard may end during that very wait; the question is
    // already cleared on both paths.
    if (ui.keys.input_ended) return when_ended;
    // kKeyNone counts as no, even if a byte of yesvalue should equal it.
    return key != kKeyNone && is_yes_key(yesvalue, key);
}

}  // namespace qd::ui
