/*
 * Turns a text, row, column and style into output by one of two routes, chosen in each call by
 * ui.display.terminal_mode: write_cells puts characters and attributes into the text memory, put
 * sends bytes and profile control strings to the console. Most text calls end in show_text, which
 * adds the area offset, cuts the text and leaves the cursor behind it. At start-up detect_adapter
 * has to run before choose_display, which reads its result, and the profile must be parsed by
 * then. UiScreenPort offers the same functions to callers that hold only a qd::ScreenPort.
 */
#include "ui/screen.h"

#include <algorithm>
#include <string>

#include "core/frame_state.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

// An area number outside 0-3 gives offset 0, so its rows count as screen rows and the table is not
// read out of range.
int area_offset(int area) { return area >= 0 && area <= 3 ? kAreaOffset[area] : 0; }

const std::string& control(const UiState& ui, int n) { return ui.profile.control[n]; }

void put(std::string_view bytes) {
    if (!bytes.empty()) dos::console_write(bytes);
}

// The result is two digits whatever the value: 7 gives "07", 0 gives "01" and 120 gives "99". A
// cursor sequence therefore keeps its length.
void two_digits(std::string& out, int value) {
    value = std::clamp(value, 1, 99);
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// Writes cells of one attribute from a screen offset on; whatever would fall
// outside the text memory is dropped.
void write_cells(long offset, std::string_view text, uint8_t attribute) {
    // One screen row of cells, character byte first and attribute byte second. Longer texts go out
    // in several rounds of this size.
    uint8_t row[2 * dos::kScreenColumns];
    size_t done = 0;
    while (done < text.size()) {
        size_t n = std::min<size_t>(text.size() - done, dos::kScreenColumns);
        for (size_t i = 0; i < n; i++) {
            row[2 * i] = static_cast<uint8_t>(text[done + i]);
            row[2 * i + 1] = attribute;
        }
        long at = offset + static_cast<long>(2 * done);
        long bytes = static_cast<long>(2 * n);
        // The part before the start of the text memory is skipped. With offset -6 and five
        // characters, 6 of the 10 bytes are passed over and the last two cells land at offset 0.
        // Callers pass even offsets, so a skip never separates a character from its attribute.
        long skip = at < 0 ? std::min(-at, bytes) : 0;
        if (at + skip < dos::kScreenBytes && bytes > skip) {
            dos::video_write(static_cast<uint16_t>(at + skip), row + skip, static_cast<uint16_t>(bytes - skip));
        }
        done += n;
    }
}

constexpr uint8_t kMonoSelected = 0x70, kMonoNormal = 0x07;

std::string terminal_safe(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        // Without the unsigned cast, a byte above 127 could be negative where char is signed, and
        // would be replaced as if it were a control byte.
        auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b == 127) ch = '?';
    }
    return out;
}

}  // namespace

void detect_adapter(UiState& ui) {
    // Only the value 3 in bits 4-5 means monochrome: 0030h gives 3, while 0020h gives 2 and counts
    // as colour.
    ui.display.color_adapter = ((dos::equipment_word() >> 4) & 3) != 3;
    ui.display.screen_segment = ui.display.color_adapter ? dos::kColourSegment : dos::kMonoSegment;
}

void set_colors(UiState& ui, const uint16_t colors[4]) {
    std::copy(colors, colors + 4, ui.display.color);
}

void choose_display(UiState& ui, uint16_t misc) {
    DisplayState& d = ui.display;
    d.terminal_mode = ui.profile.parameter[1] != 0;
    d.screen_rows = ui.profile.parameter[3];
    // The retrace wait only matters on a colour adapter writing directly;
    // bit 0 of misc switches it off for adapters that do not snow.
    d.retrace_wait = !d.terminal_mode && d.color_adapter && (misc & 1) == 0;
}

// Each colour word holds two attributes, the lower style number in the low byte. The default 7007h
// gives 07h for style 0 and 70h for styles 1-3. A style above 11 falls back to normal.
uint8_t style_attribute(const UiState& ui, int style) {
    const uint16_t* c = ui.display.color;
    if (style <= 0) return c[0] & 0xFF;
    if (style <= 3) return c[0] >> 8;
    switch (style) {
        case 4: return c[1] & 0xFF;
        case 5: return c[1] >> 8;
        case 6: return c[2] & 0xFF;
        case 7: return c[2] >> 8;
        case 8: return c[3] & 0xFF;
        case 9: return c[3] >> 8;
        case 10: return kPlainAttribute;
        case 11: return kBlinkAttribute;
        default: return c[0] & 0xFF;
    }
}

void show_text(UiState& ui, int area, int row, int column, int max_length, std::string_view text,
               int style) {
    // This has to come before the cast below, where -1 would turn into a huge size and let the
    // whole text through.
    if (max_length < 0) max_length = 0;
    if (text.size() > static_cast<size_t>(max_length)) text = text.substr(0, max_length);
    if (text.empty()) return;
    row += area_offset(area);
    if (column < 0) column = 0;
    if (ui.display.terminal_mode) {
        set_cursor(ui, column, row);
        // The profile has a normal and a highlight string only; the other styles show normal.
        put(style >= 1 && style <= 3 ? control(ui, 6) : control(ui, 5));
        put(text);
        // The normal string closes the text, so that later output does not inherit the highlight.
        put(control(ui, 5));
        return;
    }
    // Whole rows of cells at a time; the retrace wait of old colour adapters
    // is not needed here, so the copy is always a plain one.
    write_cells(static_cast<long>(row) * 160 + static_cast<long>(column) * 2, text, style_attribute(ui, style));
    // The cursor follows a text that runs over the row's end: five characters from column 78 give
    // end 83, which is column 3 of the next row. Below the last row, only the row is clamped.
    long end = static_cast<long>(column) + static_cast<long>(text.size());
    long cursor_row = row + end / dos::kScreenColumns;
    dos::set_cursor_position(static_cast<uint8_t>(std::clamp<long>(cursor_row, 0, dos::kScreenRows - 1)),
                             static_cast<uint8_t>(end % dos::kScreenColumns));
}

void show_table_line(UiState& ui, int area, int row, int column, int table, int line,
                     bool fit_to_blank, int width, int style) {
    std::string s = get_line(ui, table, line, fit_to_blank, width);
    if (s.size() > kScreenWidth) s.resize(kScreenWidth);
    show_text(ui, area, row, column, kScreenWidth, s, style);
}

void show_screen_line(UiState& ui, const LinePlace& place, int line) {
    show_table_line(ui, place.area, place.row, place.column, 1, line, false, place.width, place.style);
}

void show_title(UiState& ui, int line) {
    show_screen_line(ui, {.row = kTitleRow, .style = kStyleHighlight, .width = kScreenWidth}, line);
}

void show_alone(UiState& ui, int area, int row, int column, std::string_view text, int style) {
    clear_rows(ui, area, row, row);
    show_text(ui, area, row, column, kScreenWidth, text, style);
}

// A terminal is not asked where its cursor is; the text simply goes out there. On a PC display the
// position is read first, and show_text moves the cursor past the text, so repeated calls join up.
void show_at_cursor(UiState& ui, int style, std::string_view text) {
    if (text.empty()) return;
    if (ui.display.terminal_mode) {
        put(style >= 1 && style <= 3 ? control(ui, 6) : control(ui, 5));
        put(text);
        put(control(ui, 5));
        return;
    }
    dos::CursorState c = dos::cursor_state();
    show_text(ui, kAreaScreen, c.row, c.column, static_cast<int>(text.size()), text, style);
}

// The row takes no area offset and the name is neither cut nor padded. A shorter name leaves the
// tail of a longer one standing unless the caller pads it or clears the row.
void show_grid_cell(UiState& ui, int column, int row, std::string_view name, bool selected) {
    if (ui.display.terminal_mode) {
        set_cursor(ui, column, row);
        std::string out;
        if (selected) out += control(ui, 6);
        out += terminal_safe(name);
        if (selected) out += control(ui, 5);
        put(out);
        return;
    }
    uint8_t attribute = 0;
    if (ui.display.color_adapter) attribute = style_attribute(ui, selected ? kStyleHighlight : kStyleNormal);
    else attribute = selected ? kMonoSelected : kMonoNormal;
    write_cells(static_cast<long>(row) * 160 + static_cast<long>(column) * 2, name, attribute);
}

// Nothing happens when last is below first. On a PC display, rows that fall off the screen after
// the offset are skipped. On a terminal the cursor goes to column 0 first, because string 9 clears
// from the cursor on, and it stays on the last row cleared.
void clear_rows(UiState& ui, int area, int first, int last) {
    int offset = area_offset(area);
    static const std::string blanks(dos::kScreenColumns, ' ');
    for (int r = first; r <= last; r++) {
        int row = r + offset;
        if (ui.display.terminal_mode) {
            set_cursor(ui, 0, row);
            put(control(ui, 9));
        } else if (row >= 0 && row < dos::kScreenRows) {
            write_cells(static_cast<long>(row) * 160, blanks, style_attribute(ui, 0));
        }
    }
}

void set_cursor(UiState& ui, int column, int row) {
    if (!ui.display.terminal_mode) {
        dos::set_cursor_position(static_cast<uint8_t>(std::clamp(row, 0, dos::kScreenRows - 1)),
                                 static_cast<uint8_t>(std::clamp(column, 0, dos::kScreenColumns - 1)));
        return;
    }
    // The sequence is built whole and sent in one write. With parameter 2 at 0, column 9 and row 4
    // give string 2, "05", string 3, "10", string 4; any other value swaps the two numbers.
    std::string out = control(ui, 2);
    bool row_first = ui.profile.parameter[2] == 0;
    two_digits(out, (row_first ? row : column) + 1);
    out += control(ui, 3);
    two_digits(out, (row_first ? column : row) + 1);
    out += control(ui, 4);
    put(out);
}

void set_cursor_shape(UiState& ui, bool visible, int start, int end) {
    if (ui.display.terminal_mode) return;
    // The second modulo brings negative lines into 0-13 as well: -1 becomes 13, and 14 becomes 0.
    start = ((start % 14) + 14) % 14;
    end = ((end % 14) + 14) % 14;
    if (ui.display.color_adapter) {
        // Lines above 7 are scaled to the 8-line cell, 13 to 7 and 12 to 6, so the underline shape
        // becomes 6-7 and the block 0-7. Lines up to 7 stay as they are.
        if (start > 7) start = start * 7 / 13;
        if (end > 7) end = end * 7 / 13;
    }
    // 48 sets bits 4 and 5 of the start line, and bit 5 turns the cursor off. It is added after
    // the scaling, which would otherwise change it; with start at most 13 the sum stays within
    // 48-61.
    if (!visible) start += 48;
    dos::set_cursor_shape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

void hide_cursor(UiState& ui) { set_cursor_shape(ui, false, 0, 13); }
void underline_cursor(UiState& ui) { set_cursor_shape(ui, true, 12, 13); }
void block_cursor(UiState& ui) { set_cursor_shape(ui, true, 0, 13); }

void scroll_region(UiState& ui, int lines, uint8_t attribute, int top, int left, int bottom,
                   int right, int direction) {
    if (ui.display.terminal_mode) return;
    // Clamping comes before the narrowing cast, so -1 means the first row or column and not 255.
    auto row = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, dos::kScreenRows - 1)); };
    auto col = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, dos::kScreenColumns - 1)); };
    dos::scroll_window(static_cast<uint8_t>(std::clamp(lines, 0, 255)), attribute, row(top), col(left),
                       row(bottom), col(right), direction == 0);
}

void set_display_mode(UiState& ui, uint8_t mode) {
    if (ui.display.terminal_mode) return;
    dos::set_video_mode(mode);
}

void clear_screen(UiState& ui) {
    if (ui.display.terminal_mode) {
        clear_rows(ui, kAreaScreen, 0, dos::kScreenRows - 1);
        return;
    }
    uint8_t mode = dos::video_state().mode;
    // In the graphics modes the fill value is a pixel pattern and not a text attribute, so 7 would
    // leave coloured dots where 0 leaves the background.
    uint8_t attribute = mode >= 4 && mode <= 6 ? 0 : kPlainAttribute;
    dos::scroll_window(0, attribute, 0, 0, dos::kScreenRows - 1, dos::kScreenColumns - 1, true);
}

void setup_full_screen(qd::FrameState& fs, UiState& ui) {
    if (!ui.display.terminal_mode) hide_cursor(ui);
    // A profile with 0 screen rows clears nothing.
    if (ui.display.screen_rows > 0) clear_rows(ui, kAreaScreen, 0, ui.display.screen_rows - 1);
    // The port is a member of ui and refers back to it, so ui must stay in place for as long as fs
    // draws through this pointer.
    fs.screen = &ui.port;
}

void restore_screen(UiState& ui) {
    if (ui.display.terminal_mode) put(control(ui, 10));
    else dos::set_video_mode(ui.display.color_adapter ? 3 : 7);
    send_reset_string(ui);
}

void UiScreenPort::show_at(int row, int column, std::string_view text, int style) {
    // The text's own length is the limit, so a long text is not cut at the row's end.
    show_text(ui_, kAreaScreen, row, column, static_cast<int>(text.size()), text, style);
}

void UiScreenPort::clear_row(int row) { clear_rows(ui_, kAreaScreen, row, row); }

// The ui:: prefix is needed here and below, since the plain name would find the member itself. The
// port takes row before column, the free function column before row.
void UiScreenPort::set_cursor(int row, int column) { ui::set_cursor(ui_, column, row); }

void UiScreenPort::timed_wait(uint16_t hundredths) { ui::timed_wait(ui_, hundredths); }

void UiScreenPort::flush_keys() { ui::flush_keys(ui_); }

uint8_t UiScreenPort::next_key() { return ui::next_key(ui_); }

}  // namespace qd::ui
