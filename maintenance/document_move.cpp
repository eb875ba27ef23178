#include "maintenance/document_move.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/directory_input.h"
#include "maintenance/directory_table.h"
#include "maintenance/free_space.h"
#include "platform/dos.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "store/index_register.h"
#include "store/locate.h"
#include "store/store.h"
#include "store/store_state.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/messages.h"

namespace qd::maintenance {

namespace {

// Screen text lines of operation T.
constexpr int kLineTitle = 1, kLinePrompt = 8, kLineNotMovable = 41, kLineMoveText = 183,
              kLineDriveText = 184, kLineEntryMove = 198, kLineEntryDrive = 200, kLineBadPath = 204,
              kLineTargetExists = 205, kLineCannotCreate = 206, kLineCannotRemove = 207,
              kLineDrivePrompt = 211, kLineNoDrive = 212, kLineSourcePrompt = 213, kLineTargetPrompt = 214,
              kLineNoSpace = 229, kLineMoving = 281, kLineMenuText = 306, kLineScreenTitle = 356;
constexpr int kMenuRow = 3, kMenuColumn = 25, kPromptRow = 13, kPromptColumn = 27;   // area 1
// The menu's text stands in row 5; the directories are asked for in rows 4
// and 5 of area 1; refusals end in column 78 of row 4, messages naming a
// path stand in the message row; row 12 says that the move runs.
constexpr int kMenuTextRow = 5, kSourceInputRow = 4, kTargetInputRow = 5;
constexpr int kRefusalRow = 4, kRefusalEnd = 78, kMovingRow = 12;
constexpr uint16_t kPause = 200, kLongPause = 300;   // hundredths

// Rows count from 0, so 25 screen rows give 24; a row count of 0 gives 0 rather than -1.
int last_row(const ui::UiState& ui) { return std::max(0, static_cast<int>(ui.display.screen_rows) - 1); }

std::string line_with_path(ui::UiState& ui, int line, std::string_view path) {
    return ui::prompt_line(ui, line) + std::string(path);
}

// Right-aligned on the refusal row so that the text ends in column 78.
void show_right(ui::UiState& ui, std::string_view text) {
    // At most 79 characters fit in columns 0 to 78, and the end of a longer text is cut, which
    // keeps the start column from going negative. A text of 20 characters starts at column 59.
    if (text.size() > kRefusalEnd + 1) text = text.substr(0, kRefusalEnd + 1);
    ui::show_text(ui, ui::kAreaScreen, kRefusalRow, kRefusalEnd + 1 - static_cast<int>(text.size()), ui::kScreenWidth,
                  text, ui::kStyleHighlight);
}

void show_top(ui::UiState& ui, std::string_view text) {
    ui::show_text(ui, ui::kAreaScreen, ui::kMessageRow, 0, ui::kScreenWidth, text, ui::kStyleHighlight);
}

void draw_menu(ui::UiState& ui) {
    ui::clear_rows(ui, ui::kAreaScreen, 0, last_row(ui));
    ui::show_title(ui, kLineTitle);
    ui::show_screen_line(ui, {.row = kMenuTextRow}, kLineMenuText);
    ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = kMenuRow, .column = kMenuColumn}, kLineEntryMove);
    ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = kMenuRow + 1, .column = kMenuColumn}, kLineEntryDrive);
    std::string prompt = ui::prompt_line(ui, kLinePrompt);
    ui::show_text(ui, ui::kAreaBody, kPromptRow, kPromptColumn, ui::kScreenWidth, prompt, ui::kStyleHighlight);
    // show_text takes a row within the area but set_cursor takes a screen row, so the area's
    // offset is added. The column is that just after the prompt: a prompt of 10 characters puts
    // the cursor at 37.
    ui::set_cursor(ui, kPromptColumn + static_cast<int>(prompt.size()), kPromptRow + ui::kAreaOffset[ui::kAreaBody]);
}

// Called at the start of each pass of the input loops, so a refused input is asked for again on a
// fresh screen.
void screen_head(ui::UiState& ui, int text_line) {
    ui::clear_rows(ui, ui::kAreaScreen, ui::kInfoRow, last_row(ui));
    ui::show_title(ui, kLineScreenTitle);
    ui::show_screen_line(ui, {.row = ui::kInfoRow}, text_line);
}

}  // namespace

std::vector<std::string> register_directories(std::string_view bytes) {
    std::vector<std::string> lines = store::register_lines(bytes);
    for (std::string& l : lines) l = lower_ascii(l);
    return lines;
}

bool read_register_directories(FrameState& fs, std::string_view dir, std::vector<std::string>& out) {
    out.clear();
    std::string bytes;
    bool found = false;
    if (store::read_register_bytes(fs, dir, bytes, &found) != kStatusOk) {
        // Every list or none: a register that cannot be read whole changes none.
        ui::show_file_error(fs, kFileMissingOrDamaged, file_in(dir, kIndexRegisterName));
        return false;
    }
    if (!found) return false;
    out = register_directories(bytes);
    return true;
}

void refresh_selected_time_stamps(FrameState& fs, store::StoreState& ss) {
    store::save_working_copy(ss);
    if (store::read_control_record(fs, ss.selected_path, ss.working) != store::RecordResult::kOk ||
        store::refresh_time_stamps(fs, ss.selected_path, ss.working) != kStatusOk ||
        store::write_control_record(fs, ss.selected_path, ss.working) != store::RecordResult::kOk)
        ui::report_file_error(fs, kFileMissingOrDamaged,
                          kReportKeepsRow24, kReportOnRow1, kReportGoesOn, kIndexFilesPattern);
    store::restore_working_copy(ss);
}

int repoint_directory(FrameState& fs, store::StoreState& ss, std::string_view source, std::string_view target) {
    // Only entries that stood in the table before the first replacement are
    // replaced: a target that compares equal to the source would otherwise
    // be found again and again.
    uint32_t limit = 0;
    // Without a size the limit is 10000h, one past the highest 16-bit offset, so the whole table
    // is searched.
    if (!table_size(fs, ss.selected_path, limit)) limit = 0x10000;
    const uint16_t fodxtrec = store::cr_get(ss.working, store::Cw::fodxtrec);
    int replaced = 0;
    uint32_t from = 0;
    for (;;) {
        std::string label;
        // In a table of 500 bytes with matches at 40 and 120, the first replacement is appended at
        // 500 or beyond. That lies outside the limit, so the search goes on to 120 and then ends.
        uint16_t old_offset = find_entry(fs, ss.selected_path, source, label, from, limit);
        if (old_offset == store::kNoEntry) break;
        uint16_t new_offset = 0;
        // The failing step has already been reported. Trying further entries would meet the same
        // table or register, so the loop stops and the count tells how many were done.
        if (replace_entry(fs, ss.selected_path, fodxtrec, old_offset, target, label, new_offset) != kStatusOk) break;
        ++replaced;
        // Widened before adding, so that offset FFFFh gives 10000h and ends the search instead of
        // wrapping to 0 and starting it again.
        from = static_cast<uint32_t>(old_offset) + 1;
    }
    return replaced;
}

bool holds_index_list(FrameState& fs, const store::StoreState& ss, std::string_view source) {
    if (store::directory_within(source, ss.selected_path)) return true;
    std::string program_dir = ss.program_dir;
    dos::FindData fd;
    // Without a qds.bat the list names no program directory of its own.
    if (program_dir.empty() && dos::find_first(file_in(ss.selected_path, kSearchBatchName), 0, fd) == dos::kOk &&
        store::program_directory(fs, directory_form(ss.selected_path), program_dir) != kStatusOk)
        program_dir.clear();
    return !program_dir.empty() && store::directory_within(source, program_dir);
}

void move_document_directory(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    std::string source, target;
    for (;;) {
        screen_head(ui, kLineMoveText);
        int source_code = directory_input(fs, ui, kSourceInputRow, kLineSourcePrompt, kDirInputMax, source);
        if (source_code == kDirCancelled) return;
        if ((source_code != kDirExisting && source_code != kDirCurrent) || holds_index_list(fs, ss, source)) {
            show_right(ui, ui::screen_line(ui, kLineBadPath));
            ui::timed_wait(ui, kPause);
            continue;
        }
        int target_code = directory_input(fs, ui, kTargetInputRow, kLineTargetPrompt, kDirInputMax, target);
        if (target_code == kDirCancelled) return;
        if (source_code == kDirCurrent && target_code == kDirCurrent) return;
        if (source == target) return;
        if (target_code != kDirNew) {
            // The target must be a directory that does not exist yet.
            show_right(ui, ui::screen_line(ui, kLineTargetExists));
            ui::timed_wait(ui, kLongPause);
            continue;
        }
        target = without_backslash(target);
        DocumentMove made = make_document_target(fs, source, target);
        if (made == DocumentMove::kCannotCreate) {
            show_top(ui, line_with_path(ui, kLineCannotCreate, target));
            ui::timed_wait(ui, kLongPause);
            ui::clear_row(ui, ui::kMessageRow);
            return;
        }
        if (made == DocumentMove::kNoSpace) {
            show_right(ui, line_with_path(ui, kLineNoSpace, target));
            ui::timed_wait(ui, kLongPause);
            ui::clear_row(ui, ui::kMessageRow);
            continue;
        }
        break;
    }
    source = with_backslash(source);
    target = with_backslash(target);
    ui::show_screen_line(ui, {.row = kMovingRow}, kLineMoving);
    DocumentMove moved = move_documents(fs, ss, source, target);
    if (tell) {
        Change c("move-docs", ss.selected_path);
        c.add("from", source);
        c.add("to", target);
        if (moved == DocumentMove::kNotMovable) c.failed("not every file could be moved; the index still points at the source");
        if (moved == DocumentMove::kSourceKept) c.failed("moved, but the source directory could not be removed");
        tell(c);
    }
    if (moved == DocumentMove::kNotMovable) {
        show_top(ui, line_with_path(ui, kLineNotMovable, source + "*.*"));
        ui::timed_wait(ui, kPause);
        ui::clear_row(ui, ui::kMessageRow);
    } else if (moved == DocumentMove::kSourceKept) {
        show_top(ui, line_with_path(ui, kLineCannotRemove, without_backslash(source)));
        ui::timed_wait(ui, kPause);
        ui::clear_row(ui, ui::kMessageRow);
    }
}

DocumentMove make_document_target(FrameState& fs, std::string_view source, std::string_view target) {
    if (fl_make_dir(fs, target) != kStatusOk) return DocumentMove::kCannotCreate;
    // Space is checked with the new directory already in place, so what the directory itself takes
    // up is accounted for. If the files do not fit it is removed again; otherwise the next attempt
    // at the same target would be refused as existing.
    if (!files_fit(fs, drive_number(target), source)) {
        fl_remove_dir(fs, target);
        return DocumentMove::kNoSpace;
    }
    return DocumentMove::kMoved;
}

DocumentMove move_documents(FrameState& fs, store::StoreState& ss, std::string_view source, std::string_view target) {
    // Returning here leaves the table untouched. Re-pointing before the files have moved would
    // make the index name files that are not there yet.
    if (store::pattern_copy(fs, source, target, "*.*", true) != kStatusOk) return DocumentMove::kNotMovable;
    repoint_directory(fs, ss, source, target);
    refresh_selected_time_stamps(fs, ss);
    // Comes last because DOS removes only an empty directory. A subdirectory left in the source is
    // enough for kSourceKept, and by then the files and the index have already been dealt with.
    if (fl_remove_dir(fs, without_backslash(source)) != kStatusOk) return DocumentMove::kSourceKept;
    return DocumentMove::kMoved;
}

// The caller must look at register_read first: when it is false, both counts are 0 because no
// table was tried, not because all went well.
DriveChange change_documents_drive(FrameState& fs, store::StoreState& ss, std::string_view register_dir, char letter) {
    DriveChange r;
    std::vector<std::string> lists;
    r.register_read = read_register_directories(fs, register_dir, lists);
    if (r.register_read) {
        // Each table on its own: one that cannot be rewritten is reported
        // and the next one is done.
        for (const std::string& d : lists) {
            ++r.lists;
            if (rewrite_drive_letters(fs, d, letter) != kStatusOk) ++r.failed;
        }
    }
    // Runs whatever happened above, even if the register could not be read or some tables failed.
    refresh_selected_time_stamps(fs, ss);
    return r;
}

void change_document_drive(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    char letter = 0;
    std::string current;
    for (;;) {
        screen_head(ui, kLineDriveText);
        current = current_directory_path(fs);
        std::string path;
        int code = directory_input(fs, ui, kSourceInputRow, kLineDrivePrompt, kDirInputMax, path);
        if (code == kDirCancelled) return;
        if (code == kDirNew) {
            show_right(ui, ui::screen_line(ui, kLineBadPath));
            ui::timed_wait(ui, kPause);
            continue;
        }
        if (!path.empty()) path[0] = upper_ascii(path[0]);
        if (path.size() < 2 || path[1] != ':') {
            show_right(ui, ui::screen_line(ui, kLineNoDrive));
            ui::timed_wait(ui, kLongPause);
            continue;
        }
        letter = path[0];
        break;
    }
    DriveChange r = change_documents_drive(fs, ss, current, letter);
    if (tell) {
        Change c("drive", ss.selected_path);
        c.add("drive", std::string(1, letter));
        c.add_count("lists", r.lists);
        if (!r.register_read) c.failed("the index-list register cannot be read");
        else if (r.failed > 0) c.failed(std::to_string(r.failed) + " directory tables could not be rewritten");
        tell(c);
    }
}

void operation_t(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    bool redraw = true;
    for (;;) {
        if (redraw) draw_menu(ui);
        redraw = true;
        uint8_t key = ui::next_key(ui);
        switch (key) {
            case ui::kKeyCtrlK: case 'H': case 'h': case ui::kKeyHelp:
                ui::show_help(fs, ui, ss.selected_path, kDocumentsHelpTopic);
                break;
            case ui::kKeyEsc: case 'E': case 'e': case ui::kKeyLeave:
                ui::clear_row(ui, ui::kInfoRow);
                return;
            case 'M': case 'm': case ui::kKeyFunction1:
                move_document_directory(fs, ui, ss, tell);
                break;
            case 'U': case 'u': case ui::kKeyFunction2:
                change_document_drive(fs, ui, ss, tell);
                break;
            default:
                redraw = false;
                break;
        }
    }
}

}  // namespace qd::maintenance
