#include "setup/delete_index_list.h"

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "setup/program_move.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "store/index_register.h"
#include "store/locate.h"
#include "store/store.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
#include "ui/text_table.h"
#include "ui/messages.h"

namespace qd::setup {
namespace {

// Numbers of lines in the text table, not screen rows; the texts behind them must keep these
// positions.
constexpr int kTitleLine = 356;
constexpr int kExplainLine = 340;
constexpr int kDeletePromptLine = 342;
constexpr int kTargetPromptLine = 345;
constexpr int kProgramDirLine = 344;
constexpr int kNotRegisteredLine = 346;
constexpr int kConfirmLine = 10;
constexpr int kCannotOpenLine = 93;
constexpr int kNotIdleLine = 160;
constexpr int kCannotRemoveLine = 207;
constexpr int kDoneLine = 347, kMovedLine = 357, kLeaveLine = 349;
constexpr int kEndColumn = 80;   // row 2 messages of this screen end at column 80
// The path is typed after the prompt in its row, or, for the target of the
// program move, in the row below it.
constexpr int kAfterPrompt = 0, kTargetInputRow = kPromptRow + 1;

// kUnreadable is kept apart from kNo so that ask_registered gives up instead of asking again for a
// path it cannot check.
enum class Registered { kYes, kNo, kUnreadable };

// A missing register counts as empty; one that cannot be read whole has its
// file error shown.
Registered is_registered(IndexListEnv& env, const std::string& p, const std::string& path) {
    std::string bytes;
    if (store::read_register_bytes(env.fs, p, bytes) != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged, p + std::string(kIndexRegisterName));
        return Registered::kUnreadable;
    }
    for (const std::string& l : store::register_lines(bytes))
        if (store::register_key(l) == path) return Registered::kYes;
    return Registered::kNo;
}

// A registered path, lower case without trailing backslash; false when the
// user cancels. `input_row` kAfterPrompt: the input follows the prompt in its row.
bool ask_registered(IndexListEnv& env, const std::string& p, int prompt_line, int input_row,
                    const std::string& refused, std::string& path) {
    for (;;) {
        clear_from(env, kFormFirstRow);
        std::string typed;
        bool ok;
        if (input_row == kAfterPrompt) {
            ok = read_input_line(env, kPromptRow, 0, text_line(env, prompt_line), typed);
        } else {
            ui::show_screen_line(env.ui, {.row = kPromptRow}, prompt_line);
            ok = read_input_line(env, input_row, 0, "", typed);
        }
        if (!ok || typed.empty()) return false;
        std::string t = without_backslash(lower_ascii(typed));
        if (t.empty()) return false;
        Registered r = is_registered(env, p, t);
        if (r == Registered::kUnreadable) return false;
        if (r == Registered::kNo) {
            flash_row2(env, text_line(env, kNotRegisteredLine), kEndColumn, kTwoSeconds);
            continue;
        }
        // An empty `refused` lets any registered path through; the program move passes the program
        // directory, so that source and target cannot be the same.
        if (!refused.empty() && store::same_directory(with_backslash(t), with_backslash(refused))) {
            flash_row2(env, text_line(env, kProgramDirLine), kEndColumn, kTwoSeconds);
            continue;
        }
        path = t;
        return true;
    }
}

// Line 10 and one of the yes or no keys of the control record.
bool confirm(IndexListEnv& env) {
    std::string q = text_line(env, kConfirmLine);
    // Right-aligned to column 80: a question of 30 characters starts at column 50, one longer than
    // 80 at column 0.
    ui::show_at(env.ui, kNoticeRow, std::max(0, kEndColumn - static_cast<int>(q.size())), q, kStyleHighlight);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        if (qd::store::cr_is_yes(env.ss.working, key)) {
            clear_row(env, kNoticeRow);
            return true;
        }
        // The end of the keyboard input counts as no: nobody is left to answer.
        if (qd::store::cr_is_no(env.ss.working, key) || env.ui.keys.input_ended) {
            clear_from(env, kMessageRow);
            return false;
        }
    }
}

// Called after the confirmation and just before files change; on false the caller leaves with the
// disk as it was.
bool wait_or_say(IndexListEnv& env, const std::string& dir) {
    if (wait_for_idle(env, dir)) return true;
    flash_row2(env, text_line(env, kNotIdleLine), kEndColumn, kThreeSeconds);
    return false;
}

// The utility works on `path` from now on, with that index list's settings.
void work_on(IndexListEnv& env, const std::string& path) {
    // The new path goes into the session before the read, because read_both_copies is given no
    // path of its own.
    env.ss.selected_path = path;
    qd::store::set_current_path(env.ss, path);
    qd::store::read_both_copies(env.fs, env.ss);
}

void wait_for_leave_key(IndexListEnv& env) {
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyEsc || key == 'E' || key == 'e' || key == ui::kKeyLeave) return;
    }
}

}  // namespace

bool delete_registered_list(IndexListEnv& env, const std::string& p, const std::string& t) {
    std::string bytes;
    qd::Status st = store::read_register_bytes(env.fs, p, bytes);
    if (st != qd::kStatusOk) {
        // The register still lists it: its files stay with it.
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged, p + std::string(kIndexRegisterName));
        return false;
    }
    std::vector<std::string> kept;
    for (const std::string& l : store::register_lines(bytes))
        if (store::register_key(l) != t) kept.push_back(l);
    st = store::replace_register(env.fs, p, store::register_bytes(kept));
    if (st != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileNotSaved, p + std::string(kIndexRegisterName));
        return false;
    }
    const std::string ts = with_backslash(t);
    for (const char* pattern : {"*.qdx", "*.bat"}) {
        std::vector<std::string> names;
        dos::FindData fd;
        for (qd::Status f = qd::fl_find_first(env.fs, ts + pattern, 0, fd); f == qd::kStatusOk;
             f = qd::fl_find_next(env.fs, fd))
            names.push_back(fd.name);
        for (const std::string& n : names) qd::fl_delete(env.fs, ts + n);
    }
    uint8_t drive = 0;
    std::string dir;
    if (qd::fl_get_current_dir(env.fs, drive, dir) == qd::kStatusOk) {
        std::string current = lower_ascii(drive_root(drive) + dir);
        if (current.compare(0, t.size(), t) == 0) qd::fl_change_dir(env.fs, t.substr(0, 3));
    }
    if (qd::fl_remove_dir(env.fs, t) != qd::kStatusOk)
        flash_row2(env, text_line(env, kCannotRemoveLine) + t, kEndColumn, kTwoSeconds);
    return true;
}

void delete_index_list(IndexListEnv& env) {
    clear_from(env, kMessageRow);
    ui::show_title(env.ui, kTitleLine);
    ui::show_screen_line(env.ui, {.row = kInfoRow}, kExplainLine);

    std::string ps;
    if (!program_dir_of(env, env.ss.selected_path, ps)) {
        ui::show_at(env.ui, kNoticeRow, 0, text_line(env, kCannotOpenLine) + " " + std::string(kSearchBatchName),
                    kStyleHighlight);
        ui::timed_wait(env.ui, kTwoSeconds);
        clear_row(env, kNoticeRow);
        return;
    }
    ps = with_backslash(lower_ascii(ps));
    const std::string p = without_backslash(ps);

    std::string t;
    if (!ask_registered(env, ps, kDeletePromptLine, kAfterPrompt, "", t)) return;

    if (!store::same_directory(with_backslash(t), ps)) {
        if (!confirm(env)) return;
        if (!wait_or_say(env, with_backslash(t))) return;
        // Told before the delete, which may leave the current directory.
        const bool selected = store::same_directory(env.ss.selected_path, with_backslash(t));
        const bool deleted = delete_registered_list(env, ps, t);
        if (env.tell) {
            qd::Change c("delete-list", with_backslash(t));
            if (!deleted) c.failed("the index list was not deleted whole");
            env.tell(c);
        }
        if (!deleted) return;
        if (selected) work_on(env, ps);
        return;
    }

    flash_row2(env, text_line(env, kProgramDirLine), kEndColumn, kOneSecond);
    std::string m;
    if (!ask_registered(env, ps, kTargetPromptLine, kTargetInputRow, p, m)) return;
    if (!confirm(env)) return;
    // The move writes into M as much as into P (its users list and batch
    // files are replaced): neither may be in the middle of a change.
    if (!wait_or_say(env, ps) || !wait_or_say(env, with_backslash(m))) return;
    // Told as the list the move was asked on: a move from the programs' own
    // list takes the utility to M's.
    std::string asked_on = env.ss.selected_path, whole;
    if (qd::store::canonical_directory(asked_on, whole)) asked_on = lower_ascii(whole);
    const bool moved = move_programs(env, ps, with_backslash(m)) == MoveOutcome::kMoved;
    if (env.tell) {
        qd::Change c("move-programs", asked_on);
        c.add("from", ps);
        c.add("to", with_backslash(m));
        if (!moved) c.failed("the programs were not moved");
        env.tell(c);
    }
    if (!moved) {
        clear_from(env, kMessageRow);
        return;
    }
    clear_from(env, kBodyFirstRow);
    ui::show_centred(env.ui, kDoneRow, text_line(env, kDoneLine) + " " + m + " " + text_line(env, kMovedLine),
                     kStyleNormal);
    ui::show_centred(env.ui, kLeaveRow, text_line(env, kLeaveLine), kStyleNormal);
    wait_for_leave_key(env);
    clear_from(env, kMessageRow);
}

}  // namespace qd::setup
