#include "maintenance/remove_files.h"

#include <string>
#include <vector>

#include "maintenance/file_grid.h"
#include "platform/dos.h"
#include "maintenance/list_files.h"
#include "maintenance/present_files.h"
#include "store/control_record.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::maintenance {

namespace {

constexpr uint16_t kPause = 200;
constexpr int kLineQuestion = 10, kLineTitle = 88, kLineHint = 91, kLineRemoving = 92;
// The texts of the information row are right-aligned: the hint ends in its
// last column, the question and the messages one before.
constexpr int kHintEnd = ui::kLastColumn, kMessageEnd = ui::kLastColumn - 1;

struct Run {
    FrameState& frame;
    ui::UiState& ui;
    store::StoreState& ss;
    PresentFiles* files = nullptr;
    Change* change = nullptr;
    FrameState& fs() { return frame; }
};

void pause_twice(ui::UiState& ui) {
    ui::timed_wait(ui, kPause);
    ui::timed_wait(ui, kPause);
}

// The search starts at word 1 because word 0 is the count. `at` is written only when the position
// is found.
bool in_selection(const WordTable& sel, uint16_t p, uint16_t& at) {
    uint16_t count = sel.count();
    for (uint16_t i = 1; i <= count; ++i)
        if (sel.get(i) == p) {
            at = i;
            return true;
        }
    return false;
}

void toggle(FrameState& fs, ui::UiState& ui, FileGrid& g, WordTable& sel) {
    uint16_t p = static_cast<uint16_t>(g.c);
    uint16_t count = sel.count(), at = 0;
    if (in_selection(sel, p, at)) {
        // Closing the gap keeps the order of choosing: with 5, 9, 12 chosen, taking out 9 moves 12
        // to word 2, clears word 3 and sets the count to 2.
        for (uint16_t i = at; i < count; ++i) sel.set(i, sel.get(i + 1));
        sel.set(count, 0);
        sel.set(0, static_cast<uint16_t>(count - 1));
        show_cell(fs, ui, g, p, false);
    } else if (count < store::kRemovalMax) {
        // The new position goes behind the last one. Once kRemovalMax files are chosen, Enter on a
        // further file changes nothing, while chosen ones can still be taken out.
        sel.set(count + 1u, p);
        sel.set(0, static_cast<uint16_t>(count + 1));
        show_cell(fs, ui, g, p, true);
    } else {
        return;
    }
    place_cursor(ui, g.c);
}

// Draws title, page, hint and cursor again after the help has used the screen.
void show_grid_screen(Run& r, FileGrid& g) {
    ui::show_title(r.ui, kLineTitle);
    show_grid_page(r.fs(), r.ui, g);
    show_right(r.ui, ui::kInfoRow, ui::screen_line(r.ui, kLineHint), kHintEnd);
    place_cursor(r.ui, g.c);
}

// The grid's key loop; leaving with Esc empties the selection.
void choose_files(Run& r, FileGrid& g, WordTable& sel) {
    FrameState& fs = r.fs();
    for (;;) {
        uint8_t key = ui::next_key(r.ui);
        switch (key) {
            // The digits 2, 4, 6, 8, 3 and 9 act like the keypad's arrows and page keys; up and
            // down are moves of 4 positions.
            case ui::kKeyBackspace: case ui::kKeyLeft: case '4': grid_back(fs, r.ui, g, 1); break;
            case ui::kKeyTab: case ui::kKeyRight: case '6': grid_forward(fs, r.ui, g, 1); break;
            case ui::kKeyUp: case '8': grid_back(fs, r.ui, g, 4); break;
            case ui::kKeyDown: case '2': grid_forward(fs, r.ui, g, 4); break;
            case '3': case ui::kKeyPageDown: grid_next_page(fs, r.ui, g); break;
            case '9': case ui::kKeyPageUp: grid_previous_page(fs, r.ui, g); break;
            case ui::kKeyEnter: toggle(fs, r.ui, g, sel); break;
            case ui::kKeyCtrlK: case 'H': case 'h': case ui::kKeyHelp:
                ui::clear_row(r.ui, ui::kInfoRow);
                ui::show_help(fs, r.ui, r.ss.selected_path, kRemoveHelpPage);
                show_grid_screen(r, g);
                break;
            case ui::kKeyEsc: case 'E': case 'e': case ui::kKeyLeave:
                // Setting the count to 0 is enough, since the later loops over the selection run
                // up to the count and ignore older words.
                sel.set(0, 0);
                ui::clear_row(r.ui, ui::kInfoRow);
                return;
            case 'R': case 'r': case ui::kKeyFunction2:
                ui::clear_row(r.ui, ui::kInfoRow);
                // The selection stays as it is, even when empty; choose_and_remove then finds a
                // count of 0 and asks no question.
                return;
            default: break;
        }
    }
}

// The removal for the trail: the chosen files by their names as the grid
// shows them, read before the register changes (the window holds the page
// on screen; another page is read into it).
void tell_chosen(Run& r, const std::vector<uint16_t>& numbers) {
    std::vector<std::string> names;
    for (uint16_t k : numbers) {
        if (!r.files->window.holds(k)) load_name_window(r.fs(), r.files->index_path, k, r.files->window);
        names.push_back(r.files->window.name(k));
    }
    r.change->what = "remove";
    r.change->list = r.ss.selected_path;
    r.change->add_count("files", numbers.size());
    r.change->add_names("names", names);
}

// The chosen files, removed: the file numbers the selection's positions
// hold in the table copy, in the order they were chosen. A refusal on the
// way is shown on row 3.
Status remove_chosen(Run& r, const WordTable& copy, const WordTable& sel) {
    std::vector<uint16_t> numbers;
    for (uint16_t i = 1; i <= sel.count(); ++i) numbers.push_back(copy.get(sel.get(i)));
    if (r.change != nullptr) tell_chosen(r, numbers);
    store::Removal removal(r.fs(), r.ss, false);
    Status st = removal.begin(numbers);
    if (st == kStatusOk) st = removal.mark();
    if (st == kStatusOk) st = removal.finish();
    if (r.change != nullptr && st != kStatusOk) {
        std::string why = removal.message().empty() ? "status " + std::to_string(status_code(st))
                                                    : dos::cp437_to_utf8(removal.message());
        if (st == store::kSwitchNotCurrent) r.change->refused(why);
        else r.change->failed(why);
    }
    if (st != kStatusOk && !removal.message().empty()) {
        show_right(r.ui, ui::kInfoRow, removal.message(), kMessageEnd);
        pause_twice(r.ui);
    }
    return st;
}

// The question; either "yes" character removes the chosen files.
Status confirm_and_remove(Run& r, const WordTable& copy, const WordTable& sel) {
    Status st = kStatusOk;
    show_right(r.ui, ui::kInfoRow, ui::screen_line(r.ui, kLineQuestion), kMessageEnd);
    uint8_t key = ui::next_key(r.ui);
    // The accepted characters depend on yesvalue in the working control record. Any other key
    // leaves the status at kStatusOk, so declining is no error to the caller.
    if (ui::is_yes_key(store::cr_get(r.ss.working, store::Cw::yesvalue), key)) {
        ui::clear_row(r.ui, ui::kInfoRow);
        show_right(r.ui, ui::kInfoRow, ui::screen_line(r.ui, kLineRemoving), kMessageEnd);
        st = remove_chosen(r, copy, sel);
    }
    ui::clear_row(r.ui, ui::kInfoRow);
    return st;
}

// The grid over a copy of the table, with an empty selection, until the
// user leaves it; then the question when files were chosen.
Status choose_and_remove(Run& r, PresentFiles& files) {
    FrameState& fs = r.fs();
    uint16_t n = files.table.count();
    WordTable sel, copy;
    if (!reserve_table(fs, r.ui, kSelectionParagraphs, kLocationSelection, sel)) return kStatusNoMemory;
    if (!reserve_table(fs, r.ui, copy_paragraphs(n), kLocationTableCopy, copy)) return kStatusNoMemory;
    for (uint32_t i = 0; i <= n; ++i) copy.set(i, files.table.get(i));
    sel.set(0, 0);

    FileGrid g;
    grid_start(g, files, copy, &sel);
    show_grid_page(fs, r.ui, g);
    // The cursor stays as the menu left it before the operation: hidden.
    place_cursor(r.ui, g.c);
    choose_files(r, g, sel);

    return sel.count() > 0 ? confirm_and_remove(r, copy, sel) : kStatusOk;
}

}  // namespace

Status remove_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46,
                    bool& showed_grid, Change* change) {
    showed_grid = false;
    PresentFiles files;
    Run r{fs, ui, ss, &files, change};
    uint16_t fil_exist = store::cr_get(ss.working, store::Cw::fil_exist);
    Status st = build_present_files(fs, ui, ss.selected_path, fil_exist, files);
    if (st != kStatusOk) return st;
    if (files.table.count() == 0) {
        show_right(ui, ui::kInfoRow, no_files_line(ui, line46), kMessageEnd);
        ui::timed_wait(ui, kPause);
        ui::clear_row(ui, ui::kInfoRow);
    } else {
        showed_grid = true;
        show_right(ui, ui::kInfoRow, ui::screen_line(ui, kLineHint), kHintEnd);
        ui::show_title(ui, kLineTitle);
        st = choose_and_remove(r, files);
    }
    return st;
}

}  // namespace qd::maintenance
