/*
 * Lets the user page through the directory entries of the selected index list and replace the
 * label of the one on screen. label_directories opens the entry list, starts at its last entry and
 * keeps the shown entry in `current`, which outlives the list. Enter ends the paging: the list is
 * closed, type_label collects the text, replace_entry writes it, the time stamps are refreshed and
 * the change is told. The other ways out of the paging change no label, and the list is closed on
 * each of them.
 */
#include "maintenance/labels.h"

#include <algorithm>
#include <string>

#include "core/frame_state.h"
#include "maintenance/directory_table.h"
#include "maintenance/document_move.h"
#include "store/control_record.h"
#include "store/directory_table.h"
#include "store/store_state.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::maintenance {

namespace {

constexpr int kLineTitle = 1, kLineKeys1 = 217, kLineKeys2 = 228, kLineTyping = 218, kLinePathCaption = 302,
              kLineLabelCaption = 303, kLineNoEntries = 310, kLineText = 311;
constexpr int kPathRow = 12, kLabelRow = 13, kCaptionColumn = 5, kFieldColumn = 16, kFieldWidth = 31;
// The key help stands centred in rows 4 and 5 of area 1, how to type the
// label in its row 11; an empty table is told in the information row.
constexpr int kKeys1Row = 4, kKeys2Row = 5, kTypingRow = 11, kNoEntriesColumn = 58;
constexpr uint16_t kPause = 200;   // hundredths

void show_centred(ui::UiState& ui, int area, int row, int line) {
    std::string text = ui::screen_line(ui, line);
    // At a width of 80, a 20-character line starts at column 30; a line wider than the screen
    // starts at 0 instead of left of it.
    int column = std::max(0, ui::kScreenWidth / 2 - static_cast<int>(text.size()) / 2);
    ui::show_text(ui, area, row, column, ui::kScreenWidth, text, ui::kStyleNormal);
}

void draw_layout(ui::UiState& ui) {
    // A row count of 0 still gives a valid range, row 0 alone.
    ui::clear_rows(ui, ui::kAreaScreen, 0, std::max(0, static_cast<int>(ui.display.screen_rows) - 1));
    ui::show_title(ui, kLineTitle);
    ui::show_screen_line(ui, {.row = ui::kInfoRow}, kLineText);
    show_centred(ui, ui::kAreaBody, kKeys1Row, kLineKeys1);
    show_centred(ui, ui::kAreaBody, kKeys2Row, kLineKeys2);
    ui::show_screen_line(ui, {.row = kPathRow, .column = kCaptionColumn}, kLinePathCaption);
    ui::show_screen_line(ui, {.row = kLabelRow, .column = kCaptionColumn}, kLineLabelCaption);
}

void clear_fields(ui::UiState& ui) {
    const std::string blanks(kFieldWidth, ' ');
    // A path runs on to the end of the row.
    ui::show_text(ui, ui::kAreaScreen, kPathRow, kFieldColumn, ui::kScreenWidth - kFieldColumn,
                  std::string(ui::kScreenWidth - kFieldColumn, ' '), ui::kStyleNormal);
    ui::show_text(ui, ui::kAreaScreen, kLabelRow, kFieldColumn, kFieldWidth, blanks, ui::kStyleNormal);
}

void show_fields(ui::UiState& ui, const store::DirectoryEntry& e) {
    ui::show_text(ui, ui::kAreaScreen, kPathRow, kFieldColumn, ui::kScreenWidth - kFieldColumn, e.path,
                  ui::kStyleNormal);
    ui::show_text(ui, ui::kAreaScreen, kLabelRow, kFieldColumn, ui::kScreenWidth - kFieldColumn, e.label,
                  ui::kStyleNormal);
    ui::set_cursor(ui, kFieldColumn, kLabelRow);
}

void nothing_to_list(ui::UiState& ui) {
    ui::show_screen_line(ui, {.row = ui::kInfoRow, .column = kNoEntriesColumn, .style = ui::kStyleHighlight},
                         kLineNoEntries);
    ui::timed_wait(ui, kPause);
    ui::clear_row(ui, ui::kInfoRow);
}

// Types the new label; false when it was left without a change.
bool type_label(ui::UiState& ui, std::string& label) {
    show_centred(ui, ui::kAreaBody, kTypingRow, kLineTyping);
    ui::show_text(ui, ui::kAreaScreen, kLabelRow, kFieldColumn, kFieldWidth, std::string(kFieldWidth, ' '),
                  ui::kStyleNormal);
    // Typing starts from an empty field, not from the old label, so Enter at once returns true
    // with an empty label, which the caller turns into blanks.
    label.clear();
    ui::set_cursor(ui, kFieldColumn, kLabelRow);
    for (;;) {
        uint8_t key = ui::next_key(ui);
        if (key == ui::kKeyCtrlE || key == ui::kKeyEsc) return false;
        if (key == ui::kKeyEnter || key == ui::kKeyLeave) return true;
        if (key == ui::kKeyBackspace || key == ui::kKeyRubout) {
            if (label.empty()) continue;
            // Shortened first, so that label.size() is the place of the character to wipe: with
            // "ABC" the blank goes to kFieldColumn + 2.
            label.pop_back();
            ui::show_text(ui, ui::kAreaScreen, kLabelRow, kFieldColumn + static_cast<int>(label.size()), 1, " ",
                          ui::kStyleNormal);
        } else if (store::is_label_character(key)) {
            if (label.size() >= store::kLabelMax) continue;
            // Drawn before the append, while label.size() is still the new character's place.
            ui::show_text(ui, ui::kAreaScreen, kLabelRow, kFieldColumn + static_cast<int>(label.size()), 1,
                          std::string(1, static_cast<char>(key)), ui::kStyleNormal);
            label += static_cast<char>(key);
        } else {
            continue;
        }
        ui::set_cursor(ui, kFieldColumn + static_cast<int>(label.size()), kLabelRow);
    }
}

}  // namespace

void label_directories(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    EntryList list;
    Status st = list_entries(fs, ss.selected_path, list);
    if (st != kStatusOk) {
        if (st == kNothingToList) nothing_to_list(ui);
        // The list is closed here too, although list_entries did not succeed.
        close_entry_list(fs, list);
        return;
    }
    store::DirectoryEntry current;
    size_t i = list.last();
    bool start = true;
    for (;;) {
        if (start) {
            draw_layout(ui);
            i = list.last();
            if (!show_entry(fs, list, i, false, current)) {
                // Every listed entry is blanked.
                close_entry_list(fs, list);
                nothing_to_list(ui);
                return;
            }
            show_fields(ui, current);
            start = false;
        }
        uint8_t key = ui::next_key(ui);
        // Up and Right step to the lower index, Down and Left to the higher; 8, 6, 2 and 4 are the
        // digits on those arrows of the numeric keypad.
        bool back = key == ui::kKeyUp || key == ui::kKeyRight || key == '6' || key == '8';
        bool on = key == ui::kKeyLeft || key == ui::kKeyDown || key == '2' || key == '4';
        if (back || on) {
            // The paging wraps at both ends: with entries 0-4, back from 0 goes to 4 and on from 4
            // goes to 0.
            if (back) i = i == 0 ? list.last() : i - 1;
            else i = i >= list.last() ? 0 : i + 1;
            // Blanked first, since a shorter path or label would leave the tail of the former one
            // standing.
            clear_fields(ui);
            if (show_entry(fs, list, i, on, current)) show_fields(ui, current);
        } else if (key == 'H' || key == 'h' || key == ui::kKeyHelp) {
            ui::show_help(fs, ui, ss.selected_path, kLabelsHelpTopic);
            // The help has used the screen, so the layout is drawn again, and the paging begins
            // anew at the last entry.
            start = true;
        } else if (key == ui::kKeyEnter) {
            break;
        } else if (key == ui::kKeyCtrlE || key == ui::kKeyEsc || key == 'E' || key == 'e' || key == ui::kKeyLeave) {
            close_entry_list(fs, list);
            return;
        }
    }
    // Closed before the table is changed; `current` holds the offset and path needed from here on.
    close_entry_list(fs, list);
    std::string label;
    // Esc or Ctrl-E while typing returns before anything is written or told.
    if (!type_label(ui, label)) return;
    if (label.empty()) label.assign(kEmptyLabelBlanks, ' ');
    uint16_t new_offset = 0;
    // Appended, re-pointed and the old entry blanked, in that order.
    st = replace_entry(fs, ss.selected_path, store::cr_get(ss.working, store::Cw::fodxtrec), current.offset,
               current.path, label, new_offset);
    // Runs whatever the status, since a replacement that failed at a later step may have changed
    // the table already.
    refresh_selected_time_stamps(fs, ss);
    // `tell` is empty by default. A failed replacement is told too, with its status, and a label
    // left empty is told as its five blanks.
    if (tell) {
        Change c("label", ss.selected_path);
        c.add("directory", current.path);
        c.add("label", label);
        if (st != kStatusOk) c.failed("the directory table was not changed (status " + std::to_string(status_code(st)) + ")");
        tell(c);
    }
}

}  // namespace qd::maintenance
