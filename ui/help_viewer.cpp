/*
 * Reads a whole help text into one memory block, indexes it as text table 5 and pages through it
 * until a leaving key. show_help builds the file name and hands it to view, which allocates,
 * reads, closes the text with a Ctrl-Z and indexes it; browse then turns keys into moves on a
 * Viewer. The moves share the window first..last and the cursor pair row and line: each either
 * changes these and redraws what is needed, or shows a start or end prompt. The table is built
 * over the block, so it is emptied before the block is freed.
 */
#include "ui/help_viewer.h"

#include <algorithm>

#include "core/arena_block.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

constexpr int kHelpTable = 5;
constexpr int kPageLines = 16;
// Rows 5 to 20 are exactly kPageLines rows; the scrolling code relies on that, so the three
// constants change together.
constexpr int kFirstRow = 5, kLastRow = 20;   // screen rows of the page
// The body the page stands in: area 2 from its first row to the page's last.
constexpr int kBodyLastRow = kLastRow - kAreaOffset[kAreaList];
// The prompts share the information row with the key hint; the
// too-long message stands in it from column 3.
constexpr int kTooLongColumn = 3;
constexpr uint16_t kTooLongPause = 200;   // hundredths
// Lines of screen text table 1.
constexpr int kScreenTitleLine = 1, kStartPromptLine = 30, kEndPromptLine = 31, kHelpTitleLine = 33,
              kKeyHintLine = 45, kViewerTitleLine = 110;

// Between moves line == first + row - kFirstRow holds, so a move that changes one of them has to
// adjust the others.
struct Viewer {
    explicit Viewer(UiState& u) : ui(u) {}
    UiState& ui;
    int count = 0;          // lines of the text
    int first = 1, last = 1;
    int row = kFirstRow;    // screen row of the cursor
    int line = 1;           // text line under the cursor
    // blank is as long as the longer prompt and wipes either one.
    std::string start_prompt, end_prompt, blank;
};

void put_cursor(Viewer& v) { set_cursor(v.ui, 0, v.row); }

void overwrite_prompt(Viewer& v) { show_text(v.ui, kAreaScreen, kInfoRow, 0, kScreenWidth, v.blank, kStyleNormal); }

// The old prompt is wiped first because a shorter one would leave its tail. show_text moves the
// cursor behind the prompt, so it is put back on its text row afterwards.
void show_prompt(Viewer& v, const std::string& prompt) {
    overwrite_prompt(v);
    show_text(v.ui, kAreaScreen, kInfoRow, 0, kScreenWidth, prompt, kStyleHighlight);
    put_cursor(v);
}

void show_line(Viewer& v, int line, int row) {
    show_table_line(v.ui, kAreaScreen, row, 0, kHelpTable, line, false, 0, kStyleNormal);
}

void show_page(Viewer& v) {
    clear_rows(v.ui, kAreaList, 0, kBodyLastRow);
    for (int l = v.first; l <= v.last; l++) show_line(v, l, kFirstRow + l - v.first);
    v.row = kFirstRow + v.last - v.first;
    v.line = v.last;
    put_cursor(v);
}

void page_down(Viewer& v) {
    if (v.last >= v.count) {
        v.row = kFirstRow + v.last - v.first;
        v.line = v.last;
        show_prompt(v, v.end_prompt);
        return;
    }
    overwrite_prompt(v);
    v.first += kPageLines;
    v.last = std::min(v.first + kPageLines - 1, v.count);
    show_page(v);
}

// Counts back from the current first line, not from fixed page limits: after line scrolling to
// first = 10 the result is held at 1 and the page becomes 1-16.
void page_up(Viewer& v) {
    if (v.first == 1) {
        v.row = kFirstRow;
        v.line = 1;
        show_prompt(v, v.start_prompt);
        return;
    }
    overwrite_prompt(v);
    v.first = std::max(v.first - kPageLines, 1);
    v.last = std::min(v.first + kPageLines - 1, v.count);
    show_page(v);
}

// Inside the page only the cursor moves; the text scrolls when the cursor already stands on the
// top row.
void line_up(Viewer& v) {
    if (v.row > kFirstRow) {
        overwrite_prompt(v);
        v.row--;
        v.line--;
        put_cursor(v);
        return;
    }
    if (v.first == 1) {
        show_prompt(v, v.start_prompt);
        return;
    }
    overwrite_prompt(v);
    scroll_region(v.ui, 1, static_cast<uint8_t>(v.ui.display.color[0] & 0xFF), kFirstRow, 0, kLastRow, kLastColumn, 1);
    // A full page 17-32 becomes 16-31, but a short one such as 33-40 of 40 lines becomes 32-40 and
    // keeps its last line.
    v.first--;
    // The line pushed off the bottom is no longer on the page.
    v.last = std::min(v.first + kPageLines - 1, v.last);
    v.line = v.first;
    show_line(v, v.first, kFirstRow);
    put_cursor(v);
}

void line_down(Viewer& v) {
    // Both tests are needed, since a short page ends above row 20. Once they fail while lines
    // remain below, the page is full and the cursor is on its bottom row, which is where the
    // scrolled-in line goes.
    if (v.row < kLastRow && v.line < v.count) {
        overwrite_prompt(v);
        v.row++;
        v.line++;
        put_cursor(v);
        return;
    }
    if (v.last >= v.count) {
        show_prompt(v, v.end_prompt);
        return;
    }
    overwrite_prompt(v);
    scroll_region(v.ui, 1, static_cast<uint8_t>(v.ui.display.color[0] & 0xFF), kFirstRow, 0, kLastRow, kLastColumn, 0);
    v.first++;
    v.last++;
    v.line = v.last;
    show_line(v, v.last, kLastRow);
    put_cursor(v);
}

// The row holds the text alone: a refusal replaces the key hint whole.
void show_right_aligned(UiState& ui, int row, const std::string& text) {
    int column = std::max(0, kScreenWidth - static_cast<int>(text.size()));
    show_alone(ui, kAreaScreen, row, column, text, kStyleHighlight);
}

// The page loop over table 5; returns at a leaving key (or the end of input).
void browse(UiState& ui) {
    Viewer v(ui);
    v.count = ui.tables[kHelpTable].line_count;
    v.start_prompt = screen_line(ui, kStartPromptLine);
    v.end_prompt = screen_line(ui, kEndPromptLine);
    // Only as many blanks as the longer prompt needs, so the key hint at the right end of the row
    // is not wiped by more than that.
    v.blank.assign(std::max(v.start_prompt.size(), v.end_prompt.size()), ' ');
    v.first = 1;
    v.last = std::min(kPageLines, v.count);
    show_page(v);
    bool pc = !ui.display.terminal_mode;
    for (;;) {
        uint8_t key = next_key(ui);
        switch (key) {
            // next_key gives Esc at the end of input, which is what ends the loop then.
            case kKeyCtrlE: case kKeyEsc: case 'E': case 'e': case kKeyLeave:
                return;
            case kKeyEnter: case ' ': case '3': case kKeyPageDown:
                page_down(v);
                break;
            case '9': case kKeyPageUp:
                page_up(v);
                break;
            case '8': case kKeyUp:
                // scroll_region does nothing in terminal mode, so the line moves are left to the
                // PC display.
                if (pc) line_up(v);
                break;
            case '2': case kKeyDown:
                if (pc) line_down(v);
                break;
            default:
                break;
        }
    }
}

void forget_table(UiState& ui) {
    TextTable& t = ui.tables[kHelpTable];
    t.line_count = 0;
    t.text = nullptr;
    t.size = 0;
}

bool view(qd::FrameState& fs, UiState& ui, const std::string& name) {
    show_title(ui, kViewerTitleLine);
    show_right_aligned(ui, kInfoRow, prompt_line(ui, kKeyHintLine));

    uint16_t paragraphs = help_block_paragraphs(dos::largest_free_block());
    uint16_t largest = 0;
    qd::ArenaBlock help_block;
    // A failed allocation is not refused here: size becomes 0, nothing is read, and the test for
    // room below turns the text down. A file that cannot be opened is reported before that.
    bool have_block = help_block.allocate(paragraphs, largest) == dos::kOk;
    uint8_t* block = help_block.bytes();
    uint32_t size = have_block ? dos::block_bytes(help_block.segment()) : 0;

    qd::OpenFile h;
    if (qd::fl_open(fs, name, dos::kRead, h) != qd::kStatusOk) {
        show_right_aligned(ui, kInfoRow, qd::standard_message(fs, 7) + name);
        next_key(ui);
        help_block.free();
        show_title(ui, kScreenTitleLine);
        return false;
    }

    uint32_t total = 0;
    bool read_failed = false;
    while (block != nullptr && total < size) {
        // The limit keeps each request within 16 bits; a read that returns less than asked is
        // taken as the end of the file.
        uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - total, 0x8000));
        uint16_t got = 0;
        if (qd::fl_read(fs, h, block + total, want, got) != qd::kStatusOk) {
            read_failed = true;
            break;
        }
        total += got;
        if (got < want) break;
    }
    if (read_failed) {
        h.close();
        show_right_aligned(ui, kInfoRow, qd::standard_message(fs, 7) + name);
        next_key(ui);
        help_block.free();
        show_title(ui, kScreenTitleLine);
        return false;
    }
    // Room for the closing Ctrl-Z and one byte more, or the text may not be whole.
    if (block == nullptr || size - total < 2) {
        std::string text = qd::standard_message(fs, 2) + "<21> 0 " + qd::standard_message(fs, 8);
        show_alone(ui, kAreaScreen, kInfoRow, kTooLongColumn, text, kStyleHighlight);
        timed_wait(ui, kTooLongPause);
        help_block.free();
        h.close();
        return false;
    }
    // The test above left at least 2 bytes, so this write stays inside the block. The indexed
    // length counts the Ctrl-Z too.
    block[total] = kCtrlZ;
    index_text(ui, kHelpTable, block, total + 1);

    browse(ui);

    forget_table(ui);
    help_block.free();
    clear_rows(ui, kAreaScreen, kInfoRow, kInfoRow);
    h.close();
    return true;
}

}  // namespace

std::string help_file_name(std::string_view index_path, int topic) {
    return qd::file_in(index_path, qd::family_member(qd::kHelpFamilyPattern, static_cast<unsigned>(topic)));
}

uint16_t help_block_paragraphs(uint16_t largest_free) {
    // Dividing first drops the remainder: 1000 free paragraphs give 333 * 2 = 666, and 9000 give
    // 6000, held to 2000.
    return static_cast<uint16_t>(std::min<uint32_t>(largest_free / 3 * 2, kHelpMaxParagraphs));
}

bool show_help(qd::FrameState& fs, UiState& ui, std::string_view index_path, int topic) {
    show_title(ui, kHelpTitleLine);
    bool shown = view(fs, ui, help_file_name(index_path, topic));
    if (shown) clear_rows(ui, kAreaList, 0, kBodyLastRow);
    clear_rows(ui, kAreaScreen, kInfoRow, kInfoRow);
    return shown;
}

}  // namespace qd::ui
