#include "maintenance/move_index_list.h"

#include <algorithm>
#include <vector>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/directory_input.h"
#include "maintenance/free_space.h"
#include "platform/dos.h"
#include "store/batch_files.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "store/locate.h"
#include "store/state_letter.h"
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

// Screen text lines of the move and the update.
constexpr int kLineTitle = 1, kLinePrompt = 8, kLineNotMovable = 41, kLineEntryMove = 195,
              kLineTargetNotCurrent = 196, kLineEntryUpdate = 197, kLineSourcePrompt = 202,
              kLineTargetPrompt = 203, kLineBadPath = 204, kLineTargetExists = 205,
              kLineCannotCreate = 206, kLineCannotRemove = 207, kLineUpdatePrompt = 211,
              kLineWrongDrive = 212, kLineNoSpace = 229, kLineMoveText = 237, kLineUpdateText = 238,
              kLineMoving = 280, kLineMenuText = 305, kLineScreenTitle = 356;
constexpr int kMenuRow = 3, kMenuColumn = 25, kPromptRow = 13, kPromptColumn = 27;   // area 1
// The menu's text stands in row 5; the directories are asked for in rows 4
// and 5 of area 1; refusals end in column 78, of row 5 for the move and of
// row 4 for the update; messages naming a path stand in the message row;
// row 12 says that the move runs.
constexpr int kMenuTextRow = 5, kSourceInputRow = 4, kTargetInputRow = 5;
constexpr int kMoveRefusalRow = 5, kUpdateRefusalRow = 4, kRefusalEnd = 78, kMovingRow = 12;
constexpr uint16_t kPause = 200, kLongPause = 300;   // hundredths
constexpr size_t kSelectedMax = 99;
constexpr size_t kBatchReadLimit = 300;
constexpr size_t kProgramDirMax = 64;
constexpr uint16_t kRecordReadLimit = 160;

std::string one_spelling(std::string_view p) {
    std::string c;
    if (store::canonical_directory(p, c)) return c;
    // Upper case as canonical_directory gives it, so the two compare.
    return upper_ascii(with_backslash(p));
}

std::string line_with_path(ui::UiState& ui, int line, std::string_view path) {
    return ui::prompt_line(ui, line) + std::string(path);
}

// Right-aligned so that the text ends in column 78.
void show_right(ui::UiState& ui, int row, std::string_view text) {
    if (text.size() > kRefusalEnd + 1) text = text.substr(0, kRefusalEnd + 1);
    ui::show_text(ui, ui::kAreaScreen, row, kRefusalEnd + 1 - static_cast<int>(text.size()), ui::kScreenWidth, text,
                  ui::kStyleHighlight);
}

void show_top(ui::UiState& ui, std::string_view text) {
    ui::show_text(ui, ui::kAreaScreen, ui::kMessageRow, 0, ui::kScreenWidth, text, ui::kStyleHighlight);
}

void pause(ui::UiState& ui, uint16_t hundredths) { ui::timed_wait(ui, hundredths); }

int last_row(const ui::UiState& ui) { return std::max(0, static_cast<int>(ui.display.screen_rows) - 1); }

Status write_whole(FrameState& fs, const std::string& name, std::string_view bytes) {
    OpenFile h;
    Status st = fl_create(fs, name, 0, h);
    if (st != kStatusOk) return st;
    uint16_t written = 0;
    st = fl_write(fs, h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    if (st == kStatusOk && written != bytes.size()) st = status_from_dos(dos::kDiskFull);
    Status close_st = h.close();
    if (st == kStatusOk) st = close_st;
    if (st != kStatusOk) fl_delete(fs, name);
    return st;
}

std::string record_bytes(bool copied, std::string_view target_spelling, std::string_view program_dir) {
    std::string b(1, copied ? 'd' : 'c');
    b += target_spelling;
    b += "\r\n";
    b += program_dir;
    b += "\r\n";
    return b;
}

// What the search batch file tells of the program directory.
enum class ProgramDirRead {
    kRead,
    kMissing,     // qds.bat is not there
    kUnreadable,  // there, but it cannot be opened or read whole (a lost drive,
                  // a holder that denies reading): then nothing is known about
                  // the batch files, and a move must not go on as if there were none
};

// The search line's program directory without a report.
ProgramDirRead read_program_directory(FrameState& fs, std::string_view directory, std::string& program_dir) {
    program_dir.clear();
    OpenFile h;
    Status st = fl_open(fs, with_backslash(directory) + std::string(kSearchBatchName), dos::kRead | dos::kDenyNone, h);
    if (st == kOpenNotFound || st == status_from_dos(dos::kPathNotFound)) return ProgramDirRead::kMissing;
    if (st != kStatusOk) return ProgramDirRead::kUnreadable;
    std::string bytes;
    char buffer[kBatchReadLimit];
    uint16_t got = 0;
    bool read_failed = false;
    while (bytes.size() < kBatchReadLimit) {
        if (fl_read(fs, h, buffer, static_cast<uint16_t>(kBatchReadLimit - bytes.size()), got) != kStatusOk) {
            read_failed = true;
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    h.close();
    if (read_failed) return ProgramDirRead::kUnreadable;
    program_dir = without_backslash(store::search_line_program_dir(bytes, kBatchReadLimit).substr(0, kProgramDirMax));
    return ProgramDirRead::kRead;
}

// qds.bat could not be read: its file-error report on row 1, then the pause.
void report_search_batch(FrameState& fs, ui::UiState& ui) {
    ui::report_file_error(fs, kFileMissingOrDamaged, kReportKeepsRow24, kReportOnRow1, kReportGoesOn, kSearchBatchName);
    pause(ui, kPause);
}

// The copies, the state file last: until every other copy is whole the
// target holds no state file, and no program takes it for an index list.
std::vector<std::string> copy_order(std::vector<std::string> names) {
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return !store::is_state_file_name(n); });
    return names;
}

// The deletes, the terminal profile first: its delete ends the source's
// standing as an index list before anything else goes. The state file goes
// last: the move holds it while it runs.
std::vector<std::string> delete_order(std::vector<std::string> names) {
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& n) { return lower_ascii(n) == kTerminalProfileName; });
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return !store::is_state_file_name(n); });
    return names;
}

// The time stamps of the control record at `path` refreshed (read, refresh,
// write), the working copy saved and restored around them. False when one of
// the three failed.
bool refresh_control_record(FrameState& fs, store::StoreState& ss, const std::string& path) {
    store::save_working_copy(ss);
    const bool ok = store::read_control_record(fs, path, ss.working) == store::RecordResult::kOk &&
                    store::refresh_time_stamps(fs, path, ss.working) == kStatusOk &&
                    store::write_control_record(fs, path, ss.working) == store::RecordResult::kOk;
    store::restore_working_copy(ss);
    return ok;
}

// A control record that could not be refreshed: its report on row 1.
void report_control_record(FrameState& fs) {
    ui::report_file_error(fs, kFileMissingOrDamaged, kReportKeepsRow24, kReportOnRow1, kReportGoesOn, kIndexFilesPattern);
}

void draw_menu(FrameState& fs, ui::UiState& ui) {
    ui::clear_rows(ui, ui::kAreaScreen, 0, last_row(ui));
    ui::show_title(ui, kLineTitle);
    ui::show_screen_line(ui, {.row = kMenuTextRow}, kLineMenuText);
    ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = kMenuRow, .column = kMenuColumn}, kLineEntryMove);
    ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = kMenuRow + 1, .column = kMenuColumn}, kLineEntryUpdate);
    std::string prompt = ui::prompt_line(ui, kLinePrompt);
    ui::show_text(ui, ui::kAreaBody, kPromptRow, kPromptColumn, ui::kScreenWidth, prompt, ui::kStyleHighlight);
    ui::set_cursor(ui, kPromptColumn + static_cast<int>(prompt.size()), kPromptRow + ui::kAreaOffset[ui::kAreaBody]);
}

// The drive and directory the utility works in once the move is over.
void return_to(FrameState& fs, std::string_view selected, uint8_t old_drive, const std::string& old_dir) {
    uint8_t d = drive_number(selected);
    dos::select_drive(d != 0 ? static_cast<uint8_t>(d - 1) : old_drive);
    if (d != 0) {
        if (selected.size() > 2) fl_change_dir(fs, directory_name(selected));
    } else if (selected.empty()) {
        // The current directory was the index list: go back to it.
        fl_change_dir(fs, old_dir);
    } else {
        fl_change_dir(fs, directory_name(selected));
    }
}


// Where the utility worked when the move began. Told apart before any
// directory changes: an empty selected path is the current directory.
struct WorkPlace {
    uint8_t drive = 0;
    std::string dir;                 // "X:\..." on that drive
    std::string selected_spelling;   // one_spelling of the selected path
    std::string program_spelling;    // of the program directory; empty when unknown
};

WorkPlace remember_work_place(FrameState& fs, const store::StoreState& ss) {
    WorkPlace w;
    if (fl_get_current_dir(fs, w.drive, w.dir) != kStatusOk) w.drive = dos::current_drive();
    w.dir = std::string(1, static_cast<char>('A' + w.drive)) + ":\\" + w.dir;
    w.selected_spelling = one_spelling(ss.selected_path);
    if (!ss.program_dir.empty()) w.program_spelling = one_spelling(ss.program_dir);
    return w;
}


std::string record_name(const MovePaths& paths) { return paths.source + std::string(kMoveRecordName); }

// Line 41 with qd*.* on row 0: the move stops here, and the same move
// given again carries it on.
void say_not_movable(ui::UiState& ui) {
    show_top(ui, line_with_path(ui, kLineNotMovable, kSuiteFilesPattern));
    pause(ui, kPause);
    ui::clear_row(ui, ui::kMessageRow);
}

// A refusal of the input, after which the input starts again.
void refuse_input(ui::UiState& ui, std::string_view text) {
    ui::clear_row(ui, ui::kInfoRow);
    show_right(ui, kMoveRefusalRow, text);
    pause(ui, kPause);
}

// The source and the target, asked until they make a move. False when the
// user cancels or there is nothing to move.
bool ask_move_paths(FrameState& fs, ui::UiState& ui, MovePaths& plan) {
    for (;;) {
        ui::clear_rows(ui, ui::kAreaScreen, ui::kInfoRow, last_row(ui));
        ui::show_title(ui, kLineScreenTitle);
        ui::show_screen_line(ui, {.row = ui::kInfoRow}, kLineMoveText);
        plan.source_code = directory_input(fs, ui, kSourceInputRow, kLineSourcePrompt, kDirInputMax, plan.source);
        if (plan.source_code == kDirCancelled) return false;
        if (plan.source_code == kDirNew) {
            refuse_input(ui, ui::screen_line(ui, kLineBadPath));
            continue;
        }
        plan.source = with_backslash(plan.source);
        std::string located = plan.source;
        const bool source_is_list = store::locate_index_list(fs, located, 90) == kStatusOk;
        plan.record = read_move_record(fs, plan.source);
        // A source whose files are partly deleted already is still taken
        // when its record says every copy is complete.
        const bool half_moved = plan.record.present && plan.record.copied;
        std::string not_found = standard_message(fs, 3);
        if (!not_found.empty() && not_found.back() != ' ') not_found += ' ';
        if (!source_is_list && !half_moved) {
            refuse_input(ui, not_found + plan.source);
            continue;
        }
        plan.target_code = directory_input(fs, ui, kTargetInputRow, kLineTargetPrompt, kDirInputMax, plan.target);
        if (plan.target_code == kDirCancelled) return false;
        if (plan.source_code == kDirCurrent && plan.target_code == kDirCurrent) return false;
        if (plan.source == plan.target || one_spelling(plan.source) == one_spelling(plan.target)) return false;
        const bool same_move = plan.record.present && plan.record.target == one_spelling(plan.target);
        if (!source_is_list && !same_move) {
            // Its files are in the target of the record: only that target completes it.
            refuse_input(ui, not_found + plan.source);
            continue;
        }
        if (plan.target_code == kDirExisting && !same_move) {
            ui::clear_row(ui, ui::kInfoRow);
            show_right(ui, kMoveRefusalRow, ui::screen_line(ui, kLineTargetExists));
            pause(ui, kPause);
            return false;
        }
        plan.record.present = same_move;
        return true;
    }
}

// The program directory from the source's qds.bat, read before anything
// moves; a move carried on takes it from its record. False when qds.bat is
// there but cannot be read: nothing is known about the batch files then, and
// the move must not go on as if there were none.
bool program_directory_before_move(FrameState& fs, const MovePaths& plan, std::string& program_dir) {
    program_dir = plan.record.program_dir;
    if (plan.record.present) return true;
    ProgramDirRead ps = read_program_directory(fs, plan.source, program_dir);
    if (ps == ProgramDirRead::kUnreadable) return false;
    if (ps != ProgramDirRead::kRead) program_dir.clear();
    return true;
}

// The record naming the target, the target directory, the free-space test,
// every copy (the state file last), and the record saying the copies are
// complete. kMoved when they are; what was copied stays.
MoveEnd copy_into_target(FrameState& fs, const MovePaths& plan, const std::string& program_dir, const MoveTeller& tell) {
    const std::string record = record_name(plan);
    const bool fresh_record = !plan.record.present;
    if (fresh_record && write_whole(fs, record, record_bytes(false, one_spelling(plan.target), program_dir)) != kStatusOk)
        return MoveEnd::kNotCopied;
    bool made = false;
    if (plan.target_code == kDirNew) {
        if (fl_make_dir(fs, without_backslash(plan.target)) != kStatusOk) {
            if (fresh_record) fl_delete(fs, record);
            return MoveEnd::kCannotCreate;
        }
        made = true;
    }
    if (!files_fit(fs, drive_number(plan.target), plan.source)) {
        if (made) fl_remove_dir(fs, without_backslash(plan.target));
        if (fresh_record) fl_delete(fs, record);
        return MoveEnd::kNoSpace;
    }
    if (tell) tell(MoveNotice::kFilesMoving);
    for (const std::string& n : copy_order(files_to_move(fs, plan.source)))
        if (store::pattern_copy(fs, plan.source, plan.target_dir(), n, false) != kStatusOk) return MoveEnd::kNotCopied;
    // The record now says the target is whole. Put in place by a replace,
    // so the copies reach the disk before any source file goes.
    std::string fresh = plan.source + std::string(kMoveRecordNewName);
    if (write_whole(fs, fresh, record_bytes(true, one_spelling(plan.target), program_dir)) != kStatusOk ||
        fl_replace(fs, fresh, record) != kStatusOk) {
        fl_delete(fs, fresh);
        return MoveEnd::kNotCopied;
    }
    return MoveEnd::kMoved;
}

// The batch files name the target before any source file goes: the
// programs' own list takes the activity file along, and every run from now
// on must find it in the new place. The target's control record gets fresh
// time stamps. False when the batch files could not be written: no source
// file goes, the record stays, and the same move given again writes them.
bool name_the_new_place(FrameState& fs, store::StoreState& ss, const MovePaths& plan, const std::string& program_dir,
                        const MoveTeller& tell) {
    if (program_dir.empty()) {
        // qds.bat was missing or named no program directory: the batch files
        // keep what they say.
        if (tell) tell(MoveNotice::kNoProgramDirectory);
        return true;
    }
    if (store::rewrite_batch_files(fs, program_dir, plan.source, plan.target_dir(), 1) != kStatusOk) return false;
    if (!refresh_control_record(fs, ss, plan.target_dir()) && tell) tell(MoveNotice::kControlRecordNotRefreshed);
    return true;
}

// The source's files go in `names`' order, then the record. False at the
// first that cannot go; the record stays for the same move. The hold on the
// state file is let go before it is deleted.
bool delete_source_files(FrameState& fs, const MovePaths& plan, const std::vector<std::string>& names,
                         OpenFile& running) {
    for (const std::string& n : names) {
        if (store::is_state_file_name(n)) running.close();
        if (fl_delete(fs, plan.source + n) != kStatusOk) return false;
    }
    fl_delete(fs, record_name(plan));
    return true;
}

// A source directory other than a drive's root is removed; the target
// becomes the current directory.
void leave_source_directory(FrameState& fs, const MovePaths& plan, const MoveTeller& tell) {
    if (plan.source_code != kDirExisting && plan.source_code != kDirCurrent) return;
    uint8_t d = drive_number(plan.source);
    if (d != 0) dos::select_drive(static_cast<uint8_t>(d - 1));
    fl_change_dir(fs, "..");
    if (fl_remove_dir(fs, without_backslash(plan.source)) != kStatusOk && tell) tell(MoveNotice::kSourceKept);
    const std::string target_dir = plan.target_dir();
    d = drive_number(target_dir);
    bool ok = fl_change_dir(fs, directory_name(target_dir)) == kStatusOk;
    if (d != 0 && dos::select_drive(static_cast<uint8_t>(d - 1)) != dos::kOk) ok = false;
    if (!ok && tell) tell(MoveNotice::kTargetNotCurrent);
}

// The utility follows the list it works on to the target (the programs'
// own list takes the program directory along); otherwise it goes back to
// where it worked.
void follow_the_list(FrameState& fs, store::StoreState& ss, const MovePaths& plan, const WorkPlace& place) {
    const std::string source = lower_ascii(plan.source);
    const std::string target_dir = lower_ascii(plan.target_dir());
    const std::string source_spelling = one_spelling(source);
    if (!place.program_spelling.empty() && source_spelling == place.program_spelling) ss.program_dir = target_dir;
    if (source == ss.selected_path || source_spelling == place.selected_spelling) {
        ss.selected_path = target_dir.substr(0, kSelectedMax);
        return;
    }
    return_to(fs, ss.selected_path, place.drive, place.dir);
}

// How menu M shows what the steps tell: the screen lines in their places.
void show_notice(FrameState& fs, ui::UiState& ui, const MovePaths& plan, MoveNotice notice) {
    switch (notice) {
    case MoveNotice::kFilesMoving:
        ui::show_screen_line(ui, {.row = kMovingRow}, kLineMoving);
        break;
    case MoveNotice::kNoProgramDirectory:
        report_search_batch(fs, ui);
        break;
    case MoveNotice::kControlRecordNotRefreshed:
        report_control_record(fs);
        break;
    case MoveNotice::kSourceKept:
        show_top(ui, line_with_path(ui, kLineCannotRemove, plan.source));
        pause(ui, kLongPause);
        break;
    case MoveNotice::kTargetNotCurrent:
        show_top(ui, line_with_path(ui, kLineTargetNotCurrent, plan.target_dir()));
        pause(ui, kLongPause);
        break;
    }
}

// How menu M shows where the steps stopped.
void show_stop(ui::UiState& ui, const MovePaths& plan, MoveEnd end) {
    switch (end) {
    case MoveEnd::kCannotCreate:
        show_top(ui, line_with_path(ui, kLineCannotCreate, plan.target));
        pause(ui, kPause);
        ui::clear_row(ui, ui::kMessageRow);
        break;
    case MoveEnd::kNoSpace:
        show_right(ui, kMoveRefusalRow, line_with_path(ui, kLineNoSpace, plan.target));
        pause(ui, kLongPause);
        break;
    case MoveEnd::kNotCopied:
    case MoveEnd::kNotNamed:
    case MoveEnd::kNotDeleted:
        say_not_movable(ui);
        break;
    default:
        break;
    }
}

// Where a stopped move stopped, in the system log's words.
const char* stopped_where(MoveEnd end) {
    switch (end) {
    case MoveEnd::kNotNamed: return "while naming the new place";
    case MoveEnd::kNotDeleted: return "while deleting the old files";
    default: return "while copying the files";
    }
}

}  // namespace

std::string MovePaths::target_dir() const { return with_backslash(target); }

std::vector<std::string> files_to_move(FrameState& fs, std::string_view source) {
    std::vector<std::string> names;
    dos::FindData fd;
    if (fl_find_first(fs, with_backslash(source) + std::string(kSuiteFilesPattern), 0, fd) != kStatusOk) return names;
    do {
        std::string n = lower_ascii(fd.name);
        if (n == kMoveRecordName || n == kMoveRecordNewName) continue;
        names.push_back(fd.name);
    } while (fl_find_next(fs, fd) == kStatusOk);
    return names;
}

MoveEnd carry_out_move(FrameState& fs, store::StoreState& ss, const MovePaths& paths, const MoveTeller& tell) {
    std::string program_dir;
    if (!program_directory_before_move(fs, paths, program_dir)) return MoveEnd::kSearchBatchUnreadable;
    // While it runs the move holds the source's state file: a look tells a
    // move under way from one that stopped.
    OpenFile running;
    store::hold_state_file(fs, paths.source, running);
    if (paths.record.present && paths.record.copied) {
        if (tell) tell(MoveNotice::kFilesMoving);
    } else if (MoveEnd copied = copy_into_target(fs, paths, program_dir, tell); copied != MoveEnd::kMoved) {
        return copied;
    }
    const std::vector<std::string> names = files_to_move(fs, paths.source);
    // The deletes begin only once the new place is named, the terminal profile
    // first: a source without it had its batch files and control record
    // written anew, and writing them again could only cut them short.
    dos::FindData fd;
    const bool deletes_begun =
        paths.record.present && paths.record.copied &&
        dos::find_first(paths.source + std::string(kTerminalProfileName), dos::kAttrHidden | dos::kAttrSystem, fd) !=
            dos::kOk;
    if (!deletes_begun && !name_the_new_place(fs, ss, paths, program_dir, tell)) return MoveEnd::kNotNamed;
    if (!delete_source_files(fs, paths, delete_order(names), running)) return MoveEnd::kNotDeleted;
    leave_source_directory(fs, paths, tell);
    return MoveEnd::kMoved;
}

MoveRecord read_move_record(FrameState& fs, std::string_view source) {
    MoveRecord r;
    OpenFile h;
    if (fl_open(fs, with_backslash(source) + std::string(kMoveRecordName), dos::kRead | dos::kDenyNone, h) !=
        kStatusOk)
        return r;
    char buffer[kRecordReadLimit];
    uint16_t got = 0;
    Status st = fl_read(fs, h, buffer, kRecordReadLimit, got);
    h.close();
    if (st != kStatusOk) return r;
    std::string_view b(buffer, got);
    size_t end = b.find("\r\n");
    size_t end2 = end == std::string_view::npos ? end : b.find("\r\n", end + 2);
    // A record cut short by a stop while it was written counts as none.
    if (end2 == std::string_view::npos || end < 2 || (b[0] != 'c' && b[0] != 'd')) return r;
    r.present = true;
    r.copied = b[0] == 'd';
    r.target = std::string(b.substr(1, end - 1));
    r.program_dir = std::string(b.substr(end + 2, end2 - end - 2));
    return r;
}

bool batch_program_directory(FrameState& fs, ui::UiState& ui, std::string_view directory,
                             std::string& program_dir) {
    if (read_program_directory(fs, directory, program_dir) == ProgramDirRead::kRead) return true;
    report_search_batch(fs, ui);
    return false;
}

void move_index_list(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    const WorkPlace place = remember_work_place(fs, ss);
    MovePaths plan;
    if (!ask_move_paths(fs, ui, plan)) return;
    const MoveTeller shown = [&](MoveNotice n) { show_notice(fs, ui, plan, n); };
    MoveEnd end = carry_out_move(fs, ss, plan, shown);
    if (end == MoveEnd::kSearchBatchUnreadable) {
        report_search_batch(fs, ui);
        return;
    }
    show_stop(ui, plan, end);
    if (end == MoveEnd::kMoved) follow_the_list(fs, ss, plan, place);
    // The move changed files: its end is told, where it stopped too.
    if (!tell) return;
    Change change("move-list", plan.source);
    change.add("from", plan.source);
    change.add("to", plan.target_dir());
    if (end != MoveEnd::kMoved)
        change.failed(std::string("stopped ") + stopped_where(end) + "; the same move again completes it");
    tell(change);
}

void update_batch_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    for (;;) {
        ui::clear_rows(ui, ui::kAreaScreen, ui::kInfoRow, last_row(ui));
        ui::show_title(ui, kLineScreenTitle);
        ui::show_screen_line(ui, {.row = ui::kInfoRow}, kLineUpdateText);
        std::string c = current_directory_path(fs);
        std::string path;
        int code = directory_input(fs, ui, kSourceInputRow, kLineUpdatePrompt, kDirInputMax, path);
        if (code == kDirCancelled) return;
        if (code == kDirNew) {
            show_right(ui, kUpdateRefusalRow, ui::screen_line(ui, kLineBadPath));
            pause(ui, kPause);
            continue;
        }
        if (path.size() < 2 || path[1] != ':' || upper_ascii(path[0]) != upper_ascii(c[0])) {
            show_right(ui, kUpdateRefusalRow, ui::screen_line(ui, kLineWrongDrive));
            pause(ui, kLongPause);
            continue;
        }
        std::string dir = without_backslash(c);
        store::rewrite_batch_files(fs, dir, dir, dir, 2);
        if (!refresh_control_record(fs, ss, with_backslash(c))) report_control_record(fs);
        if (tell) tell(Change("batch-files", with_backslash(c)));
        return;
    }
}

void operation_m(FrameState& fs, ui::UiState& ui, store::StoreState& ss,
                 const AdministratorCheck& administrator_check, const TellChange& tell) {
    bool redraw = true;
    for (;;) {
        if (redraw) draw_menu(fs, ui);
        redraw = true;
        uint8_t key = ui::next_key(ui);
        switch (key) {
            case ui::kKeyCtrlK: case 'H': case 'h': case ui::kKeyHelp:
                ui::show_help(fs, ui, ss.selected_path, kMoveHelpTopic);
                break;
            case ui::kKeyEsc: case 'E': case 'e': case ui::kKeyLeave:
                ui::clear_row(ui, ui::kInfoRow);
                return;
            case 'M': case 'm': case ui::kKeyFunction1:
                move_index_list(fs, ui, ss, tell);
                store::set_current_path(ss, ss.selected_path);
                if (administrator_check) administrator_check(fs, ss, ss.selected_path);
                break;
            case 'U': case 'u': case ui::kKeyFunction2:
                update_batch_files(fs, ui, ss, tell);
                break;
            default:
                redraw = false;
                break;
        }
    }
}

}  // namespace qd::maintenance
