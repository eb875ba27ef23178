// The BIOS video services over a cell buffer; the host terminal shows the
// buffer at refresh points (host_terminal.cpp), tests read it back.
#include "platform/video.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_terminal.h"

namespace dos {
namespace {

// Keeps a text screen in one static state object, as pairs of character and attribute bytes, and
// copies it to the host terminal only when a refresh is asked for. Calls that change the screen,
// hand out its memory or start the display mark the state as in use, while plain queries merely
// initialise it. A refresh does nothing until that mark is set, then starts the display if needed
// and passes on the buffer with the cursor. The output choice is settled on first need and
// remembered, falling back to headless when the display fails to start.
constexpr size_t kPageBytes = 4096;

struct VideoMachine {
    bool initialised = false;
    bool monochrome = false;
    uint8_t memory[kPageBytes] = {};
    uint8_t mode = 3;
    CursorState cursor;
    bool in_use = false;
    VideoOutput requested = VideoOutput::kAuto;
    // kAuto here means not decided yet; decide_output() replaces it with a concrete choice.
    VideoOutput effective = VideoOutput::kAuto;
};

VideoMachine g_video;

void blank(uint8_t* cells, size_t count, uint8_t attribute) {
    for (size_t i = 0; i < count; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = attribute;
    }
}

void default_shape() {
    bool mono = g_video.mode == 7;
    g_video.cursor.start = mono ? 11 : 6;
    g_video.cursor.end = mono ? 12 : 7;
}

// The monochrome setting is read once here and then kept until video_reset(), so a later change of
// the setting has no effect before that.
void init_if_needed() {
    if (g_video.initialised) return;
    g_video.initialised = true;
    g_video.monochrome = settings().monochrome;
    g_video.mode = g_video.monochrome ? 7 : 3;
    blank(g_video.memory, kPageBytes / 2, 0x07);
    g_video.cursor = CursorState{};
    default_shape();
}

VideoOutput decide_output() {
    if (g_video.effective != VideoOutput::kAuto) return g_video.effective;
    VideoOutput o = g_video.requested;
    if (o == VideoOutput::kAuto) o = host::output_is_terminal() ? VideoOutput::kHost : VideoOutput::kHeadless;
    g_video.effective = o;
    return o;
}

void use() {
    init_if_needed();
    g_video.in_use = true;
}

// Does no range check: callers clamp or test row and column first, since a bad pair would point
// outside the page.
uint8_t* cell_at(int row, int column) { return g_video.memory + (row * kScreenColumns + column) * 2; }

}  // namespace

uint16_t equipment_word() {
    init_if_needed();
    // Bit 0: diskette drives present; bits 4-5: initial video mode.
    return static_cast<uint16_t>(0x0001 | ((g_video.monochrome ? 3 : 2) << 4));
}

uint16_t video_segment() {
    init_if_needed();
    return g_video.monochrome ? kMonoSegment : kColourSegment;
}

// Counts as use because the caller can write through the pointer, and a refresh must then show the
// result.
uint8_t* video_memory() {
    use();
    return g_video.memory;
}

uint16_t video_write(uint16_t offset, const void* bytes, uint16_t count) {
    use();
    // Must come before the subtraction below, which would otherwise go negative and turn into a
    // huge 16-bit count. Longer transfers are cut at the end of the screen and the shortened count
    // is returned.
    if (offset >= kScreenBytes) return 0;
    uint16_t n = std::min<uint16_t>(count, kScreenBytes - offset);
    std::memcpy(g_video.memory + offset, bytes, n);
    return n;
}

uint16_t video_read(uint16_t offset, void* bytes, uint16_t count) {
    init_if_needed();
    if (offset >= kScreenBytes) return 0;
    uint16_t n = std::min<uint16_t>(count, kScreenBytes - offset);
    std::memcpy(bytes, g_video.memory + offset, n);
    return n;
}

// Every call clears the page, even for the mode already set. The monochrome flag stays as it was,
// so video_segment() does not follow the mode.
void set_video_mode(uint8_t mode) {
    use();
    g_video.mode = mode;
    blank(g_video.memory, kPageBytes / 2, 0x07);
    g_video.cursor.row = g_video.cursor.column = 0;
    default_shape();
}

VideoState video_state() {
    init_if_needed();
    VideoState s;
    s.mode = g_video.mode;
    return s;
}

void set_cursor_shape(uint8_t start, uint8_t end) {
    use();
    g_video.cursor.start = start;
    g_video.cursor.end = end;
}

void set_cursor_position(uint8_t row, uint8_t column) {
    use();
    // Clamping keeps the cursor on the screen, which the character calls rely on when they index
    // memory from it.
    g_video.cursor.row = std::min<uint8_t>(row, kScreenRows - 1);
    g_video.cursor.column = std::min<uint8_t>(column, kScreenColumns - 1);
}

CursorState cursor_state() {
    init_if_needed();
    return g_video.cursor;
}

bool cursor_visible() {
    init_if_needed();
    return (g_video.cursor.start & 0x20) == 0;
}

void scroll_window(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right, bool up) {
    use();
    bottom = std::min<uint8_t>(bottom, kScreenRows - 1);
    right = std::min<uint8_t>(right, kScreenColumns - 1);
    // Top and left are not clamped, but one beyond the screen exceeds the clamped bottom or right
    // and ends here.
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int width = right - left + 1;
    // Zero lines, or at least the window's height, leaves no source row inside the window, so all
    // of it is blanked.
    if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
    for (int i = 0; i < height; ++i) {
        // Up: row top+i takes row top+i+lines; down: the other way round.
        int dest = up ? top + i : bottom - i;
        // Rows are taken in the order that reads each source before it is overwritten. With top 2,
        // bottom 5 and one line up, rows 2, 3 and 4 take 3, 4 and 5, and row 5 is blanked because
        // its source would be 6.
        int src = up ? dest + lines : dest - lines;
        bool from_window = up ? src <= bottom : src >= top;
        if (from_window) std::memmove(cell_at(dest, left), cell_at(src, left), width * 2);
        else blank(cell_at(dest, left), width, attribute);
    }
}

void write_char_attr(uint8_t ch, uint8_t attribute, uint16_t count) {
    use();
    int pos = g_video.cursor.row * kScreenColumns + g_video.cursor.column;
    // A long run continues on the following rows and stops at the end of the screen; the cursor
    // does not move.
    for (int i = 0; i < count && pos + i < kScreenColumns * kScreenRows; ++i) {
        g_video.memory[(pos + i) * 2] = ch;
        g_video.memory[(pos + i) * 2 + 1] = attribute;
    }
}

void read_char_attr(uint8_t& ch, uint8_t& attribute) {
    init_if_needed();
    const uint8_t* c = cell_at(g_video.cursor.row, g_video.cursor.column);
    ch = c[0];
    attribute = c[1];
}

void write_teletype(uint8_t ch) {
    use();
    CursorState& c = g_video.cursor;
    switch (ch) {
    case 7: return;  // the bell: the host terminal is not asked to beep from here
    case 8: if (c.column > 0) --c.column; return;
    case 13: c.column = 0; return;
    case 10: break;
    default:
        // Only the character changes; the cell keeps its attribute.
        cell_at(c.row, c.column)[0] = ch;
        if (++c.column < kScreenColumns) return;
        // Reset before the shared line step below, so a wrap on the bottom row takes the fill
        // attribute from column 0, whereas a plain line feed takes it from the current column.
        c.column = 0;
        break;
    }
    if (c.row + 1 < kScreenRows) {
        ++c.row;
        return;
    }
    // The new bottom row takes the attribute of the cell at the cursor, as the BIOS does.
    uint8_t attribute = cell_at(c.row, c.column)[1];
    scroll_window(1, attribute, 0, 0, kScreenRows - 1, kScreenColumns - 1, true);
}

void set_video_output(VideoOutput output) {
    g_video.requested = output;
    // While a display is active the settled choice stands, and the new request is only stored.
    if (!host::display_active()) g_video.effective = VideoOutput::kAuto;
}

VideoOutput video_output() { return decide_output(); }

bool display_usable(std::string& why) {
    why.clear();
    if (g_video.requested == VideoOutput::kHeadless) return true;
    bool out = host::output_is_terminal(), in = host::input_is_terminal();
    if (out && in) return true;
    why = !out && !in ? "standard input and output are not a terminal; the menu needs them"
          : !out      ? "standard output is not a terminal; the menu needs one"
                      : "standard input is not a terminal; the menu needs one";
    return false;
}

void video_start() {
    use();
    if (decide_output() != VideoOutput::kHost || host::display_active() || host::terminal_mode()) return;
    // A terminal that cannot be driven leaves the program headless rather than garbled.
    if (!host::display_start()) g_video.effective = VideoOutput::kHeadless;
}

void video_refresh() {
    if (!g_video.in_use || host::terminal_mode() || decide_output() != VideoOutput::kHost) return;
    if (!host::display_active()) {
        video_start();
        // A failed start has switched the output to headless, so later refreshes return at the
        // first test.
        if (!host::display_active()) return;
    }
    host::Frame f;
    f.cells = g_video.memory;
    f.cursor_row = g_video.cursor.row;
    f.cursor_column = g_video.cursor.column;
    f.cursor_visible = (g_video.cursor.start & 0x20) == 0;
    // Cell height 8 on colour, 14 on monochrome: a start in the upper half is a block.
    int half = g_video.monochrome ? 7 : 4;
    // The mask drops the hide bit 0x20. The default colour start 6 is not below 4 and the
    // monochrome 11 is not below 7, so neither is a block.
    f.cursor_block = (g_video.cursor.start & 0x1F) < half;
    f.monochrome = g_video.monochrome;
    host::display_draw(f);
}

void video_stop() {
    if (host::display_active()) host::display_stop();
}

bool video_started() { return host::display_active(); }

bool video_in_use() { return g_video.in_use; }

void video_reset() {
    video_stop();
    VideoOutput requested = g_video.requested;
    // Clears the in-use mark too, so nothing is drawn again until the next use; only the requested
    // output survives.
    g_video = VideoMachine{};
    g_video.requested = requested;
    init_if_needed();
}

Cell video_cell(int row, int column) {
    init_if_needed();
    Cell c;
    if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return c;
    c.ch = cell_at(row, column)[0];
    c.attribute = cell_at(row, column)[1];
    return c;
}

std::string video_row_text(int row) {
    init_if_needed();
    std::string s;
    if (row < 0 || row >= kScreenRows) return s;
    for (int c = 0; c < kScreenColumns; ++c) s += static_cast<char>(cell_at(row, c)[0]);
    return s;
}

}  // namespace dos
