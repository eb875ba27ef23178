/*
 * Edits one text field directly in the text screen's memory and returns what ended the editing.
 * The editor works on its own copy of the text, redraws the field and moves the cursor after each
 * editing key, and hands the copy back at the end. It returns the exit key, Esc when the input has
 * ended, -1 when a character does not fit, or -2 when the field was only to be drawn. The cursor
 * is the caller's variable and keeps its last position.
 */
#include <algorithm>
#include <string>

#include "core/dos_path.h"
#include "platform/video.h"
#include "ui/keys.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

constexpr size_t kWorkBytes = 512;
constexpr int kInsRow = 24, kInsColumn = 60;
constexpr std::string_view kInsMarker = " INS ";

// A cell takes two bytes, character then attribute: with 80 columns, row 1 column 2 lies at (80 +
// 2) * 2 = 164.
long cell_offset(int row, int column) { return (static_cast<long>(row) * dos::kScreenColumns + column) * 2; }

void put_cell(long offset, uint8_t ch, uint8_t attribute) {
    // A long field near the bottom right can run past the last cell; such cells are skipped.
    if (offset < 0 || offset + 1 >= dos::kScreenBytes) return;
    uint8_t cell[2] = {ch, attribute};
    dos::video_write(static_cast<uint16_t>(offset), cell, 2);
}

void put_attribute(long offset, uint8_t attribute) {
    if (offset < 0 || offset + 1 >= dos::kScreenBytes) return;
    dos::video_write(static_cast<uint16_t>(offset + 1), &attribute, 1);
}

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_punctuation(uint8_t c) { return c >= 33 && c <= 126 && !is_letter(c) && !is_digit(c); }

// Letters match in either case, other keys exactly: an exit key j is also met by J.
bool in_exit_keys(std::string_view exit_keys, uint8_t key) {
    for (char k : exit_keys) {
        uint8_t e = static_cast<uint8_t>(k);
        if (e == key || (is_letter(e) && is_letter(key) &&
                         qd::lower_ascii(static_cast<char>(e)) == qd::lower_ascii(static_cast<char>(key))))
            return true;
    }
    return false;
}

// cells is the maximum length plus one, leaving room for the cursor behind a full text.
struct Field {
    int row, column, cells;
    uint8_t text_attribute, field_attribute;
};

void draw(const Field& f, const std::string& text) {
    long base = cell_offset(f.row, f.column);
    int written = 0;
    if (text.empty()) {
        for (; written < 3; written++) put_cell(base + 2 * written, ' ', f.field_attribute);
    } else {
        for (char c : text) put_cell(base + 2 * written++, static_cast<uint8_t>(c), f.text_attribute);
        // One blank is enough to wipe the character a deletion leaves behind, because the text
        // shrinks by one per key. Beyond it only the attributes are set.
        put_cell(base + 2 * written++, ' ', f.text_attribute);
    }
    for (; written < f.cells; written++) put_attribute(base + 2 * written, f.field_attribute);
}

// A field may run over the right edge: with 80 columns, column 70 and cursor 15 give 85, which is
// column 5 of the next row.
void place_cursor(const Field& f, int cursor) {
    long at = static_cast<long>(f.column) + cursor;
    long row = f.row + at / dos::kScreenColumns;
    dos::set_cursor_position(static_cast<uint8_t>(std::clamp<long>(row, 0, dos::kScreenRows - 1)),
                             static_cast<uint8_t>(at % dos::kScreenColumns));
}

void show_ins(const Field& f, bool on) {
    long base = cell_offset(kInsRow, kInsColumn);
    for (size_t i = 0; i < kInsMarker.size(); i++) {
        put_cell(base + 2 * static_cast<long>(i), on ? static_cast<uint8_t>(kInsMarker[i]) : ' ',
                 on ? f.text_attribute : f.field_attribute);
    }
}

}  // namespace

int edit_field(UiState& ui, int row, int column, int max_length, std::string& text,
               std::string_view exit_keys, int& cursor, uint8_t text_attribute,
               uint8_t field_attribute) {
    // The list ends at the first zero byte; without one, find returns npos and min turns that into
    // the full size.
    exit_keys = exit_keys.substr(0, std::min(exit_keys.find('\0'), exit_keys.size()));
    // A first entry of 254 or 255 is a switch: 254 admits only letters and digits, 255 draws the
    // field and reads no key.
    uint8_t first_exit = exit_keys.empty() ? 0 : static_cast<uint8_t>(exit_keys[0]);
    // The working buffer holds 511 characters and its terminator.
    max_length = std::clamp(max_length, 0, static_cast<int>(kWorkBytes) - 1);
    // A text longer than max_length is not cut to it; that limit only stops further typing.
    std::string work = text.substr(0, kWorkBytes - 1);
    cursor = std::clamp(cursor, 0, static_cast<int>(work.size()));
    Field f{std::clamp(row, 0, dos::kScreenRows - 1), std::clamp(column, 0, dos::kScreenColumns - 1),
            max_length + 1, text_attribute, field_attribute};
    set_cursor_shape(ui, true, 12, 13);
    bool insert = false;
    draw(f, work);
    place_cursor(f, cursor);

    int result = 0;
    if (first_exit == 255) {
        result = -2;
    } else {
        for (;;) {
            uint8_t key = next_key(ui);
            int len = static_cast<int>(work.size());
            bool changed = true;
            // Tested before the key is used, since no more keys will come and the loop would not
            // end.
            if (ui.keys.input_ended) {
                result = kKeyEsc;
                break;
            }
            if (key == kKeyBackspace) {
                if (cursor > 0) work.erase(static_cast<size_t>(--cursor), 1);
            } else if (key == kKeyLeft) {
                if (cursor > 0) cursor--;
            } else if (key == kKeyRight) {
                if (cursor < len) cursor++;
            } else if (key == kKeyHome) {
                cursor = 0;
            } else if (key == kKeyEnd) {
                cursor = len;
            } else if (key == kKeyInsert) {
                insert = !insert;
                show_ins(f, insert);
            } else if (key == kKeyDelete) {
                if (cursor < len) work.erase(static_cast<size_t>(cursor), 1);
            } else if (in_exit_keys(exit_keys, key)) {
                // Before the characters, so that letters among the exit keys end the editing.
                result = key;
                break;
            } else if (key < 128 && (is_letter(key) || is_digit(key) ||
                                     (first_exit != 254 && (key == ' ' || is_punctuation(key))))) {
                // Inserting lengthens the text, so its length counts; overwriting is limited by
                // the cursor. With a maximum of 5, a text of 5 and the cursor at 2, inserting ends
                // with -1 while overwriting goes on. The refused character is dropped.
                if (insert ? len >= max_length : cursor >= max_length) {
                    result = -1;
                    break;
                }
                // At the end there is nothing to overwrite, so the character is appended in both
                // modes.
                if (insert || cursor == len) {
                    work.insert(work.begin() + cursor, static_cast<char>(key));
                } else {
                    work[static_cast<size_t>(cursor)] = static_cast<char>(key);
                }
                cursor++;
            } else {
                changed = false;
            }
            if (changed) {
                draw(f, work);
                place_cursor(f, cursor);
            }
        }
    }
    if (insert) show_ins(f, false);
    long base = cell_offset(f.row, f.column);
    // Only the colours go back to the field's own; the characters stay on the screen.
    for (int i = 0; i < f.cells; i++) put_attribute(base + 2 * i, field_attribute);
    // Done for every result, Esc included, so a caller that wants to undo must keep the old text
    // itself.
    text = work;
    return result;
}

}  // namespace qd::ui
