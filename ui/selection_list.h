// The selection list: a framed box of ten numbered rows in the middle of the
// screen (rows 5-18, columns 24-55) through which the user scrolls to pick a
// name, by Enter or its row's digit, or asks for an action on the name under
// the cursor. The caller decides what the returned key means.
//
// Each entry is a length-prefixed string in a memory block of its own from
// the DOS arena; the list owns the blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::ui {

struct UiState;

constexpr int kListMaxEntries = 256;
constexpr int kListRows = 10;
constexpr int kListEntryWidth = 30;
constexpr uint16_t kListMemoryLocation = 153;   // location code of the list's memory message

// Each entry's text is held in a block of the arena of its own; the list
// gives its blocks back when it ends (or by list_clear), so no return path
// of an editor keeps them.
struct SelectionList {
    SelectionList() = default;
    SelectionList(const SelectionList&) = delete;
    SelectionList& operator=(const SelectionList&) = delete;
    ~SelectionList();

    int16_t cursor = 0;          // row of the highlighted entry, 0-9
    int16_t top = 0;             // index of the entry in the first row
    int16_t drawn_top = -1;      // top at the last drawing; -1 forces a full one
    int16_t drawn_cursor = -1;   // cursor at the last drawing
    int16_t count = 0;
    uint16_t entries[kListMaxEntries] = {};   // segment of each entry's block, 0 = empty
};

// An empty list at its first row (the entries it held are given back).
void list_init(SelectionList& list);
// Copies the text (at most 255 characters) into a new entry at the end. An
// empty text or a full list adds nothing (0). Without memory: the short
// memory message with location 153 is shown and 3 returned; the list stays.
qd::Status list_append(qd::FrameState& fs, SelectionList& list, std::string_view text);
void list_delete(SelectionList& list, int index);
// The entry's text; empty outside 0-255 or for an empty slot.
std::string list_get(const SelectionList& list, int index);
void list_clear(SelectionList& list);
// The box and every visible entry.
void list_show(UiState& ui, SelectionList& list);
// The selection loop. With `confirm_exit` the leaving keys first ask line 10
// of table 1 and give kKeyLeave for a yes key of `yesvalue`, else kKeyNone.
// Returns the key that ended it (Enter, a digit, D/d/kKeyFunction2/kKeyDelete,
// kKeyAccept for A/a, kKeyLeave, kKeyNone, or any other key unchanged) and
// the entry index it chose.
void list_select(UiState& ui, uint16_t yesvalue, bool confirm_exit, uint8_t& key, int& selected,
                 SelectionList& list);

}  // namespace qd::ui
