/*
 * Keeps a list of names in DOS memory blocks and lets the user pick one in a framed box. Callers
 * fill the list with list_append, draw the frame with list_show and then run list_select, which
 * alternates between draw and move until a key other than a moving key arrives. The entry under
 * the cursor is top + cursor, and drawn_top and drawn_cursor record what the screen shows, so that
 * a plain cursor step repaints two rows. Deleting or accepting is left to the caller, who acts on
 * the returned key and index.
 */
#include "ui/selection_list.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/messages.h"

namespace qd::ui {

namespace {

// The frame takes rows 5 and 18. Between them lie the upper scroll mark on row 6, the ten entries
// on rows 7-16 and the lower mark on row 17.
constexpr int kBoxTop = 5, kBoxBottom = 18, kBoxLeft = 24;
constexpr int kFirstEntryRow = 7;     // screen row of box row 0
constexpr int kEntryColumn = 25;
constexpr int kQuestionColumn = 58;   // the leaving question, in the information row
// Triangles pointing up and down in the PC character set.
constexpr uint8_t kUpMark = 30, kDownMark = 31;
// The most that the single length byte of a block can hold.
constexpr size_t kMaxEntryText = 255;

bool is_moving_key(uint8_t key) {
    return key == kKeyUp || key == kKeyDown || key == kKeyHome || key == kKeyPageUp ||
           key == kKeyPageDown || key == kKeyEnd;
}

// The slot is taken by reference and set to 0, so a second call on it frees nothing.
void free_entry(uint16_t& segment) {
    if (segment != 0) dos::free_memory(segment);
    segment = 0;
}

void draw_row(UiState& ui, const SelectionList& list, int row, int style) {
    // Also catches the drawn_cursor of -1 that a list not yet drawn carries.
    if (row < 0 || row >= kListRows) return;
    std::string text;
    if (list.top + row < list.count) {
        text = static_cast<char>('0' + row);
        text += ": ";
        text += list_get(list, list.top + row);
    }
    // Pads or cuts to the box's inner width. The digit, colon and blank take 3 of the 30 columns,
    // so 27 characters of a name are visible.
    text.resize(kListEntryWidth, ' ');
    show_text(ui, kAreaScreen, kFirstEntryRow + row, kEntryColumn, kListEntryWidth, text, style);
}

void draw(UiState& ui, SelectionList& list) {
    // With the same top, only the old and the new cursor row are painted, the old one first, so
    // that an unmoved cursor ends up highlighted. A change of the entries themselves is not
    // noticed here; list_show forces the full drawing.
    if (list.top == list.drawn_top) {
        draw_row(ui, list, list.drawn_cursor, kStyleNormal);
        draw_row(ui, list, list.cursor, kStyleHighlight);
    } else {
        // Rows past the last entry are blanked too, so nothing of an earlier
        // drawing (a deleted entry) stays in the box.
        for (int i = 0; i < kListRows; i++) draw_row(ui, list, i, i == list.cursor ? kStyleHighlight : kStyleNormal);
    }
    std::string up(2, list.top > 0 ? static_cast<char>(kUpMark) : ' ');
    std::string down(2, list.top + kListRows < list.count ? static_cast<char>(kDownMark) : ' ');
    show_text(ui, kAreaScreen, kFirstEntryRow - 1, kEntryColumn, 2, up, kStyleNormal);
    show_text(ui, kAreaScreen, kFirstEntryRow + kListRows, kEntryColumn, 2, down, kStyleNormal);
    list.drawn_top = list.top;
    list.drawn_cursor = list.cursor;
    set_cursor(ui, kEntryColumn, kFirstEntryRow + list.cursor);
}

void move(SelectionList& list, uint8_t key) {
    switch (key) {
        case kKeyUp:
            // The highlight moves inside the box first, and the list scrolls only once it stands
            // on the edge row. Down works the same way.
            if (list.cursor > 0) list.cursor--;
            else if (list.top > 0) list.top--;
            break;
        case kKeyDown:
            // With 12 entries, top 0 and cursor 9, two presses scroll top to 2; then 9 + 2 is the
            // last index, 11, and nothing moves.
            if (list.cursor + list.top < list.count - 1) {
                if (list.cursor == kListRows - 1) list.top++;
                else list.cursor++;
            }
            break;
        case kKeyHome:
            // Only top changes for this key and the paging keys; the highlight keeps its row in
            // the box.
            list.top = 0;
            break;
        case kKeyPageUp:
            // A page is 8 of the 10 rows, so two entries stay in view for orientation.
            list.top = static_cast<int16_t>(std::max(list.top - 8, 0));
            break;
        case kKeyPageDown:
            // Stops where a further page would run past the end. With 25 entries, top goes from 0
            // to 8; then 8 + 18 reaches 25 and the End case sets top to 15.
            if (list.top + 18 >= list.count) move(list, kKeyEnd);
            else list.top = static_cast<int16_t>(list.top + 8);
            break;
        case kKeyEnd:
            list.top = static_cast<int16_t>(std::max(list.count - kListRows, 0));
            break;
        default:
            break;
    }
}

uint8_t confirm_leaving(UiState& ui, uint16_t yesvalue) {
    hide_cursor(ui);
    show_text(ui, kAreaScreen, kInfoRow, kQuestionColumn, kScreenWidth, prompt_line(ui, kYesNoLine), kStyleHighlight);
    uint8_t answer = next_key(ui);
    clear_rows(ui, kAreaScreen, kInfoRow, kInfoRow);
    block_cursor(ui);
    // Neither result is a moving key, so a "no" also ends list_select, and the caller has to start
    // it again.
    return is_yes_key(yesvalue, answer) ? kKeyLeave : kKeyNone;
}

}  // namespace

SelectionList::~SelectionList() { list_clear(*this); }

void list_init(SelectionList& list) {
    // The blocks must be freed before the slots are zeroed below, or their segments would be lost.
    list_clear(list);
    list.count = 0;
    list.cursor = 0;
    list.top = 0;
    list.drawn_top = -1;
    list.drawn_cursor = -1;
    std::fill(std::begin(list.entries), std::end(list.entries), uint16_t{0});
}

qd::Status list_append(qd::FrameState& fs, SelectionList& list, std::string_view text) {
    if (text.empty() || list.count >= kListMaxEntries) return qd::kStatusOk;
    // The cut comes before the size is worked out, so the length fits its byte. With that byte
    // included, 15 characters fill one 16-byte paragraph and 16 need two.
    text = text.substr(0, kMaxEntryText);
    // The length byte and the text, rounded up to whole paragraphs.
    uint16_t paragraphs = static_cast<uint16_t>((text.size() + 1 + 15) / 16);
    uint16_t segment = 0, largest = 0;
    if (dos::allocate_memory(paragraphs, segment, largest) != dos::kOk) {
        qd::ui::show_memory_shortage(fs, kListMemoryLocation, largest, paragraphs);
        return qd::kStatusNoMemory;
    }
    uint8_t* block = dos::segment_pointer(segment);
    block[0] = static_cast<uint8_t>(text.size());
    std::memcpy(block + 1, text.data(), text.size());
    list.entries[list.count++] = segment;
    return qd::kStatusOk;
}

void list_delete(SelectionList& list, int index) {
    if (index < 0 || index >= list.count) return;
    free_entry(list.entries[index]);
    // Later entries move down one place, so indexes above the deleted one shift, and the order is
    // kept.
    std::copy(list.entries + index + 1, list.entries + list.count, list.entries + index);
    list.count--;
    // The last segment now stands one slot lower too. Its old slot must be emptied, because
    // list_get goes by the slot and not by count.
    list.entries[list.count] = 0;
    // Keeps the highlight on an entry: deleting the last of 5 with top 0 and cursor 4 leaves count
    // 4 and moves the cursor to 3.
    if (list.cursor >= list.count - list.top && list.cursor > 0) list.cursor--;
}

std::string list_get(const SelectionList& list, int index) {
    if (index < 0 || index >= kListMaxEntries || list.entries[index] == 0) return {};
    const uint8_t* block = dos::segment_pointer(list.entries[index]);
    if (block == nullptr) return {};
    // The stored length is held to what the block can contain after its length byte, so a wrong
    // length byte does not lead the read past the block.
    size_t length = std::min<size_t>(block[0], dos::block_bytes(list.entries[index]) - 1);
    return std::string(reinterpret_cast<const char*>(block + 1), length);
}

void list_clear(SelectionList& list) {
    for (int i = 0; i < list.count; i++) free_entry(list.entries[i]);
    list.count = 0;
}

void list_show(UiState& ui, SelectionList& list) {
    const int inner = kListEntryWidth;
    std::string top = "\xC9" + std::string(inner, '\xCD') + "\xBB";
    std::string side = "\xBA" + std::string(inner, ' ') + "\xBA";
    std::string bottom = "\xC8" + std::string(inner, '\xCD') + "\xBC";
    show_text(ui, kAreaScreen, kBoxTop, kBoxLeft, kScreenWidth, top, kStyleNormal);
    for (int r = kBoxTop + 1; r < kBoxBottom; r++)
        show_text(ui, kAreaScreen, r, kBoxLeft, kScreenWidth, side, kStyleNormal);
    show_text(ui, kAreaScreen, kBoxBottom, kBoxLeft, kScreenWidth, bottom, kStyleNormal);
    // The side lines have just blanked the inside of the box, so every row must be drawn again.
    list.drawn_top = -1;
    draw(ui, list);
}

void list_select(UiState& ui, uint16_t yesvalue, bool confirm_exit, uint8_t& key, int& selected,
                 SelectionList& list) {
    // This key only gets the loop started and is never passed to move, so the list opens at the
    // cursor and top it already had.
    key = kKeyHome;
    // 0 is also a valid index and is what accepting or leaving returns, so the key must be checked
    // before the index is used.
    selected = 0;
    while (is_moving_key(key)) {
        draw(ui, list);
        key = next_key(ui);
        if (is_moving_key(key)) {
            move(list, key);
        } else if (key == kKeyEnter) {
            selected = list.top + list.cursor;
        } else if (key >= '0' && key <= '9') {
            int digit = key - '0';
            // A digit names a visible row, not an entry number: with top 20, the key 3 selects
            // entry 23 if the list reaches that far.
            if (list.top + digit < list.count) {
                list.cursor = static_cast<int16_t>(digit);
                selected = list.top + digit;
            } else {
                key = kKeyEnd;   // no such row: the loop goes on, nothing moves
            }
        } else if (key == 'D' || key == 'd' || key == kKeyFunction2 || key == kKeyDelete) {
            selected = list.top + list.cursor;
        } else if (key == 'A' || key == 'a') {
            key = kKeyAccept;
        } else if (key == 'E' || key == 'e' || key == kKeyEsc || key == kKeyLeave) {
            // Without the question, each of the leaving keys comes back as kKeyLeave, so callers
            // test for one value.
            key = confirm_exit ? confirm_leaving(ui, yesvalue) : kKeyLeave;
        }
    }
}

}  // namespace qd::ui
