#include "maintenance/remove_files.h"

#include <algorithm>
#include <string>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/messages.h"
#include "maintenance/file_grid.h"
#include "maintenance/list_files.h"
#include "maintenance/present_files.h"
#include "platform/dos.h"
#include "store/control_record.h"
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

struct Run {
    FrameState& frame;
    ui::UiState& ui;
    store::StoreState& ss;
    bool recovery;
    FrameState& fs() { return frame; }
    std::string file(std::string_view name) const { return file_in(ss.selected_path, name); }
};

void pause_twice(ui::UiState& ui) {
    ui::timed_wait(ui, kPause);
    ui::timed_wait(ui, kPause);
}

// Shows a refused switch on row 3 in a normal run; a recovery run is silent.
Status switch_letter(Run& r, char from, char to) {
    int state = r.ss.state;
    std::string message;
    Status st = store::state_file(r.fs(), r.ss, r.ss.selected_path, from, to, state, message);
    if (st != kStatusOk && !r.recovery) {
        show_right(r.ui, 3, message, 78);
        pause_twice(r.ui);
    }
    return st;
}

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Creates (truncating) the file with exactly these bytes: 0, or the status
// of the step that failed (a short write, a full disk, gives 100 + 39).
Status write_small_file(FrameState& fs, const std::string& path, const uint8_t* bytes, uint16_t count) {
    dos::Handle h = 0;
    Status st = fl_create(fs, path, 0, h);
    if (st != kStatusOk) return st;
    uint16_t written = 0;
    if (count) st = fl_write(fs, h, bytes, count, written);
    if (st == kStatusOk && written < count) st = kStatusDosBase + dos::kDiskFull;
    Status closed = fl_close(fs, h);
    return st != kStatusOk ? st : closed;
}

// Reads at most `limit` bytes from the start; a file that cannot be opened
// or read gives no bytes.
uint16_t read_small_file(FrameState& fs, const std::string& path, uint8_t* bytes, uint16_t limit) {
    dos::Handle h = 0;
    if (fl_open(fs, path, dos::kRead | dos::kDenyNone, h) != kStatusOk) return 0;
    uint16_t got = 0;
    if (fl_read(fs, h, bytes, limit, got) != kStatusOk) got = 0;
    fl_close(fs, h);
    return std::min(got, limit);
}

// Phase v: only the list is left.
Status phase_v(Run& r) {
    fl_delete(r.fs(), r.file(kRemovalListName));
    fl_delete(r.fs(), r.file(kRemovalCountName));
    Status st = switch_letter(r, 'v', 'a');
    if (st == kStatusOk) r.ss.state = 1;
    return st;
}

// How many files of the list carry the removal mark already: another run
// removed them after this one showed its grid. They are marked again (which
// changes nothing) but must not be counted again, so the base goes down by
// their number. Asked once the letter is y and before this run marks any.
uint16_t marked_before(Run& r, const uint8_t* list, uint16_t entries) {
    uint16_t fil_exist = store::cr_get(r.ss.working, store::Cw::fil_exist);
    uint16_t n = 0;
    for (uint16_t i = 0; i < entries; ++i)
        if (is_marked_removed(r.fs(), r.ss.selected_path, fil_exist, get16(list + 2 * i))) ++n;
    return n;
}

// Phase y: marks the records of the list, saves the count and the
// register's time, then switches to v and goes on with phase v.
Status phase_y(Run& r) {
    FrameState& fs = r.fs();
    uint8_t list[kRemovalListReadMax];
    uint16_t entries = read_small_file(fs, r.file(kRemovalListName), list, kRemovalListReadMax) / 2;
    uint8_t count_bytes[2];
    bool absolute = read_small_file(fs, r.file(kRemovalCountName), count_bytes, 2) == 2;
    store::ControlRecord& cr = r.ss.working;
    if (!absolute) {
        // No whole count file (a run stopped while writing it, or begun by an
        // older program): the record as it is now is this run's base, and
        // writing it down keeps a later stop from counting the files again.
        put16(count_bytes, store::cr_get(cr, store::Cw::files_removed));
        absolute = write_small_file(fs, r.file(kRemovalCountName), count_bytes, 2) == kStatusOk;
    }
    uint16_t base = absolute ? get16(count_bytes) : 0;

    uint16_t fil_exist = store::cr_get(cr, store::Cw::fil_exist);
    uint16_t marked = 0;
    for (uint16_t i = 0; i < entries; ++i) {
        uint16_t k = get16(list + 2 * i);
        // Entry 0 or one past the register names no record of it.
        if (k == 0 || k > fil_exist) continue;
        bool opened = false;
        Status st = mark_removed(fs, r.ss.selected_path, fil_exist, k, opened);
        if (st != kStatusOk) {
            if (!r.recovery) report_file_error(fs, 0, 0, 0, 0, kRegisterName);
            return st;
        }
        ++marked;
        // 16-bit on purpose: the record's counter wraps as it always did.
        uint16_t removed = absolute ? static_cast<uint16_t>(base + marked)
                                    : static_cast<uint16_t>(store::cr_get(cr, store::Cw::files_removed) + 1);
        store::cr_set(cr, store::Cw::files_removed, removed);
    }
    if (absolute && marked == 0) store::cr_set(cr, store::Cw::files_removed, base);

    dos::FindData fd;
    if (fl_find_first(fs, r.file(kRegisterName), 0, fd) == kStatusOk)
        store::cr_set(cr, store::Cw::qd3time, fd.time);
    Status st = store::write_control_record(fs, r.ss.selected_path, cr);
    if (st != kStatusOk) {
        if (!r.recovery) report_file_error(fs, 1, 0, 0, 0, kRegisterName);
        return st;
    }
    st = switch_letter(r, 'y', 'v');
    if (st != kStatusOk) return st;
    return phase_v(r);
}

// Writes the list, switches a -> y, then writes the count. On a failure
// before the switch the letter stays a and the register is untouched.
//
// The count is taken from qd1.qdx as it is on disk once the letter is y, not
// from the copy read at start: another run on this index list may have
// removed files since, and the letter y keeps every other removal out from
// here on. A stop between the switch and the count file is safe: nothing is
// marked yet, so the recovery's own counting starts from the right figure.
Status start_removal(Run& r, const WordTable& copy, const WordTable& selection) {
    FrameState& fs = r.fs();
    uint16_t count = selection.count();
    uint8_t list[2 * kMaxSelection];
    for (uint16_t i = 1; i <= count && i <= kMaxSelection; ++i) put16(list + 2 * (i - 1), copy.get(selection.get(i)));
    uint16_t bytes = static_cast<uint16_t>(2 * std::min<int>(count, kMaxSelection));
    // While the letter is not a, the list and the count may be another run's,
    // in the middle of its removal on this index list: touch neither.
    int state = r.ss.state;
    std::string message;
    Status st = store::state_file(fs, r.ss, r.ss.selected_path, store::kQueryOnly, store::kQueryOnly, state,
                                  message);
    if (st == kStatusOk && state != 1) {
        show_right(r.ui, 3, message, 78);
        pause_twice(r.ui);
        return store::kSwitchNotCurrent;
    }
    // A count left behind by a run stopped before its switch would be taken for this one's.
    fl_delete(fs, r.file(kRemovalCountName));
    st = write_small_file(fs, r.file(kRemovalListName), list, bytes);
    if (st != kStatusOk) {
        report_file_error(fs, 1, 0, 0, 0, kRemovalListName);
        return st;
    }
    st = switch_letter(r, 'a', 'y');
    if (st != kStatusOk) return st;
    store::ControlRecord on_disk;
    if (store::read_control_record(fs, r.ss.selected_path, on_disk) == kStatusOk) r.ss.working = on_disk;
    uint8_t base[2];
    put16(base, static_cast<uint16_t>(store::cr_get(r.ss.working, store::Cw::files_removed) -
                                      marked_before(r, list, static_cast<uint16_t>(bytes / 2))));
    // Without the count file the run counts as an older program's does, which
    // is right as long as it is not stopped after writing the record.
    if (write_small_file(fs, r.file(kRemovalCountName), base, 2) != kStatusOk)
        fl_delete(fs, r.file(kRemovalCountName));
    return kStatusOk;
}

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
        for (uint16_t i = at; i < count; ++i) sel.set(i, sel.get(i + 1));
        sel.set(count, 0);
        sel.set(0, static_cast<uint16_t>(count - 1));
        show_cell(fs, ui, g, p, false);
    } else if (count < kMaxSelection) {
        sel.set(count + 1u, p);
        sel.set(0, static_cast<uint16_t>(count + 1));
        show_cell(fs, ui, g, p, true);
    } else {
        return;
    }
    place_cursor(ui, g.c);
}

void show_grid_screen(Run& r, FileGrid& g) {
    ui::show_text(r.ui, 0, 1, 0, 80, ui::get_line(r.ui, 1, 88, false, 0), 3);
    show_grid_page(r.fs(), r.ui, g);
    show_right(r.ui, 3, ui::get_line(r.ui, 1, 91, false, 0), 79);
    place_cursor(r.ui, g.c);
}

// The grid's key loop; leaving with Esc empties the selection.
void choose_files(Run& r, FileGrid& g, WordTable& sel) {
    FrameState& fs = r.fs();
    for (;;) {
        uint8_t key = ui::next_key(r.ui);
        switch (key) {
            case 8: case ui::kKeyLeft: case '4': grid_back(fs, r.ui, g, 1); break;
            case 9: case ui::kKeyRight: case '6': grid_forward(fs, r.ui, g, 1); break;
            case ui::kKeyUp: case '8': grid_back(fs, r.ui, g, 4); break;
            case ui::kKeyDown: case '2': grid_forward(fs, r.ui, g, 4); break;
            case '3': case ui::kKeyPageDown: grid_next_page(fs, r.ui, g); break;
            case '9': case ui::kKeyPageUp: grid_previous_page(fs, r.ui, g); break;
            case 13: toggle(fs, r.ui, g, sel); break;
            case 11: case 'H': case 'h': case ui::kKeyHelp:
                ui::clear_rows(r.ui, 0, 3, 3);
                ui::show_help(fs, r.ui, r.ss.selected_path, kRemoveHelpPage);
                show_grid_screen(r, g);
                break;
            case 27: case 'E': case 'e': case ui::kKeyLeave:
                sel.set(0, 0);
                ui::clear_rows(r.ui, 0, 3, 3);
                return;
            case 'R': case 'r': case 202:
                ui::clear_rows(r.ui, 0, 3, 3);
                return;
            default: break;
        }
    }
}

}  // namespace

Status remove_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46,
                    bool& showed_grid) {
    showed_grid = false;
    Run r{fs, ui, ss, false};
    PresentFiles files;
    uint16_t fil_exist = store::cr_get(ss.working, store::Cw::fil_exist);
    Status st = build_present_files(fs, ui, ss.selected_path, fil_exist, files);
    if (st != kStatusOk) return st;
    uint16_t n = files.table.count();
    if (n == 0) {
        show_right(ui, 3, no_files_line(ui, line46), 78);
        ui::timed_wait(ui, kPause);
        ui::clear_rows(ui, 0, 3, 3);
        release_present_files(files);
        return kStatusOk;
    }
    showed_grid = true;
    show_right(ui, 3, ui::get_line(ui, 1, 91, false, 0), 79);
    ui::show_text(ui, 0, 1, 0, 80, ui::get_line(ui, 1, 88, false, 0), 3);

    WordTable sel, copy;
    if (!reserve_table(fs, ui, kSelectionParagraphs, kLocationSelection, sel)) {
        release_present_files(files);
        return kStatusNoMemory;
    }
    if (!reserve_table(fs, ui, copy_paragraphs(n), kLocationTableCopy, copy)) {
        release_table(sel);
        release_present_files(files);
        return kStatusNoMemory;
    }
    for (uint32_t i = 0; i <= n; ++i) copy.set(i, files.table.get(i));
    sel.set(0, 0);

    FileGrid g;
    grid_start(g, files, copy, &sel);
    show_grid_page(fs, ui, g);
    // The menu hides the cursor before the operation; the grid needs it seen.
    ui::underline_cursor(ui);
    place_cursor(ui, g.c);
    choose_files(r, g, sel);

    if (sel.count() > 0) {
        show_right(ui, 3, ui::get_line(ui, 1, 10, false, 0), 78);
        uint8_t key = ui::next_key(ui);
        if (ui::is_yes_key(store::cr_get(ss.working, store::Cw::yesvalue), key)) {
            ui::clear_rows(ui, 0, 3, 3);
            show_right(ui, 3, ui::get_line(ui, 1, 92, false, 0), 78);
            st = start_removal(r, copy, sel);
            if (st == kStatusOk) st = phase_y(r);
        }
        ui::clear_rows(ui, 0, 3, 3);
    }
    release_table(copy);
    release_table(sel);
    release_present_files(files);
    return st;
}

Status resume_removal(FrameState& fs, ui::UiState& ui, store::StoreState& ss, int state) {
    Run r{fs, ui, ss, true};
    if (state == 25) return phase_y(r);
    if (state == 22) return phase_v(r);
    return kStatusOk;
}

}  // namespace qd::maintenance
