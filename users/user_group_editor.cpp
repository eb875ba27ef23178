#include "users/user_group_editor.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/control_record.h"
#include "store/index_register.h"
#include "store/locate.h"
#include "store/store_state.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/line_input.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
#include "ui/selection_list.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "users/names.h"
#include "users/users_list.h"

namespace qd::users {
namespace {

// The parts of the run the editor works on.
struct EditorEnv {
    FrameState& fs;
    ui::UiState& ui;
    store::StoreState& ss;
};

constexpr int kTitleLine = 1;
constexpr int kKeyLine = 304;
constexpr int kGroupChoiceLine = 360;
constexpr int kUserChoiceLine = 361;
constexpr int kHeadingLine = 362;
constexpr int kEditorTitleLine = 366;
constexpr int kUsersHeadingLine = 367;
constexpr int kReadOnlyTitleLine = 370;
constexpr int kGroupPromptLine = 373;
constexpr int kUserPromptLine = 374;
constexpr int kFirstGroupLine = 375;

constexpr int kNormal = ui::kStyleNormal;         // color1 low byte
constexpr int kHighlight = ui::kStyleHighlight;   // color1 high byte
constexpr int kPromptRow = 21;
// The editors clear rows 2 to 5 below their title, the group's or the
// users' heading centred in row 4; the start screen clears rows 0 to 23 and
// shows its heading in row 5, its two choices in rows 7 and 8 from column 25
// and its key line in row 11.
constexpr int kEditorFirstRow = 2, kEditorLastRow = 5, kEditorHeadingRow = 4;
constexpr int kStartLastRow = 23, kStartHeadingRow = 5, kGroupChoiceRow = 7, kUserChoiceRow = 8, kChoiceColumn = 25,
              kStartKeyRow = 11;
constexpr uint16_t kRefusalPause = 200;   // hundredths
constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

std::string text(EditorEnv& env, int line) { return ui::screen_line(env.ui, line); }

void put_text(EditorEnv& env, int row, int column, std::string_view s, int style) {
    ui::show_text(env.ui, ui::kAreaScreen, row, column, ui::kScreenWidth, s, style);
}

void centre_text(EditorEnv& env, int row, std::string_view s, int style) {
    put_text(env, row, std::max(0, (ui::kScreenWidth - static_cast<int>(s.size())) / 2), s, style);
}

bool is_insert_key(uint8_t k) { return k == ui::kKeyFunction1 || k == ui::kKeyInsert || k == 'i' || k == 'I'; }
bool is_delete_key(uint8_t k) { return k == ui::kKeyFunction2 || k == ui::kKeyDelete || k == 'd' || k == 'D'; }
// The selection list gives kKeyAccept for A and a.
bool is_enter_key(uint8_t k) { return k == ui::kKeyEnter || k == ui::kKeyAccept; }
bool is_leave_key(uint8_t k) { return k == ui::kKeyEsc || k == 'E' || k == 'e' || k == ui::kKeyLeave; }

uint16_t yesvalue(EditorEnv& env) { return store::cr_get(env.ss.working, store::Cw::yesvalue); }

// The question before every deletion. A keyboard that has ended answers no:
// nobody agreed to the deletion.
bool confirm_deletion(EditorEnv& env) { return ui::confirm(env.ui, yesvalue(env), false); }

// A name typed after the prompt line on row 21; false when the input was
// cancelled or holds nothing but blanks.
bool ask_name(EditorEnv& env, int prompt_line, std::string& name) {
    ui::clear_row(env.ui, kPromptRow);
    std::string typed;
    ui::underline_cursor(env.ui);
    bool ok = ui::read_input_line(env.ui, kPromptRow, 0, text(env, prompt_line) + " ", typed);
    ui::hide_cursor(env.ui);
    name = trim_blanks(typed);
    return ok && !name.empty();
}

// False when an entry could not be held (the memory message has been shown).
bool fill_list(EditorEnv& env, ui::SelectionList& list, const NameList& names) {
    for (const std::string& n : names)
        if (ui::list_append(env.fs, list, n) != kStatusOk) return false;
    return true;
}

// The last entries in view after one was appended.
void show_end(EditorEnv& env, ui::SelectionList& list) {
    list.top = static_cast<int16_t>(std::max(0, list.count - ui::kListRows));
    ui::list_show(env.ui, list);
}

// The view kept inside the list after an entry left it.
void remove_entry(EditorEnv& env, ui::SelectionList& list, int index) {
    ui::list_delete(list, index);
    if (list.top + ui::kListRows > list.count) list.top = static_cast<int16_t>(std::max(0, list.count - ui::kListRows));
    ui::list_show(env.ui, list);
}

int entry_under_cursor(const ui::SelectionList& list) { return list.top + list.cursor; }

// Text 375 for two seconds of the clock, whatever is typed meanwhile.
void refuse_first_group(EditorEnv& env) {
    put_text(env, ui::kMessageRow, 0, text(env, kFirstGroupLine), kHighlight);
    uint32_t start = dos::hundredths_since_midnight();
    while ((dos::hundredths_since_midnight() + kHundredthsPerDay - start) % kHundredthsPerDay < kRefusalPause)
        dos::idle(10);
    ui::clear_row(env.ui, ui::kMessageRow);
}

// Which index lists hold the new user: all those before the one named here,
// and that one and the later ones do not (or not as a member of the all-users
// group). Stays until a key is pressed.
void show_partly_added(EditorEnv& env, std::string_view failed_list) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kPromptRow, kPromptRow + 1);
    put_text(env, kPromptRow, 0, text(env, kPartlyAddedLine), kHighlight);
    put_text(env, kPromptRow + 1, 0, failed_list, kHighlight);
    ui::flush_keys(env.ui);
    ui::next_key(env.ui);
    ui::clear_rows(env.ui, ui::kAreaScreen, kPromptRow, kPromptRow + 1);
}

void member_editor(EditorEnv& env, const std::string& path, const std::string& group, int position) {
    ui::clear_row(env.ui, kEditorHeadingRow);
    centre_text(env, kEditorHeadingRow, group, kNormal);
    NameList members;
    Status st = list_users(env.fs, env.ss, path, group, members);
    if (st != kStatusOk) {
        report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, members)) return;
    // The first group holds everybody; its members are only shown.
    const bool read_only = position == 0;
    if (read_only) ui::show_title(env.ui, kReadOnlyTitleLine);
    ui::list_show(env.ui, list);
    for (;;) {
        ui::clear_row(env.ui, kPromptRow);
        uint8_t key = 0;
        int selected = 0;
        ui::list_select(env.ui, yesvalue(env), false, key, selected, list);
        if (key == ui::kKeyLeave) break;
        if (read_only) continue;
        if (is_insert_key(key)) {
            std::string name;
            while (ask_name(env, kUserPromptLine, name)) {
                st = add_member(env.fs, env.ss, path, name, group);
                if (st != kStatusOk) {
                    report_status(env.fs, st);
                    continue;
                }
                if (ui::list_append(env.fs, list, name) == kStatusOk) show_end(env, list);
                break;
            }
        } else if (is_delete_key(key) && list.count > 0) {
            int at = entry_under_cursor(list);
            if (!confirm_deletion(env)) continue;
            st = remove_member(env.fs, env.ss, path, ui::list_get(list, at), group);
            if (st != kStatusOk) report_status(env.fs, st);
            else remove_entry(env, list, at);
        }
    }
}

void draw_group_editor(EditorEnv& env, ui::SelectionList& list) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kEditorFirstRow, kEditorLastRow);
    ui::show_title(env.ui, kEditorTitleLine);
    ui::list_show(env.ui, list);
}

void group_editor(EditorEnv& env, const std::string& path) {
    NameList groups;
    Status st = list_groups(env.fs, env.ss, path, "", groups);
    if (st != kStatusOk) {
        // Without the list the first group could not be told from the others.
        report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, groups)) return;
    draw_group_editor(env, list);
    for (;;) {
        ui::clear_row(env.ui, kPromptRow);
        uint8_t key = 0;
        int selected = 0;
        ui::list_select(env.ui, yesvalue(env), false, key, selected, list);
        if (key == ui::kKeyLeave) break;
        if (is_insert_key(key)) {
            std::string name;
            while (ask_name(env, kGroupPromptLine, name)) {
                st = add_group(env.fs, env.ss, path, name);
                if (st != kStatusOk) {
                    report_status(env.fs, st);
                    continue;
                }
                if (ui::list_append(env.fs, list, name) == kStatusOk) show_end(env, list);
                break;
            }
        } else if (is_delete_key(key) && list.count > 0) {
            int at = entry_under_cursor(list);
            if (at == 0) {
                refuse_first_group(env);
                continue;
            }
            if (!confirm_deletion(env)) continue;
            st = delete_group(env.fs, env.ss, path, ui::list_get(list, at));
            if (st != kStatusOk) report_status(env.fs, st);
            else remove_entry(env, list, at);
        } else if (is_enter_key(key) && list.count > 0) {
            int at = entry_under_cursor(list);
            member_editor(env, path, ui::list_get(list, at), at);
            draw_group_editor(env, list);
        }
    }
}

void users_editor(EditorEnv& env, const std::string& path, const std::string& program_dir) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kEditorFirstRow, kEditorLastRow);
    ui::show_title(env.ui, kEditorTitleLine);
    centre_text(env, kEditorHeadingRow, text(env, kUsersHeadingLine), kNormal);
    NameList users;
    Status st = list_users(env.fs, env.ss, path, "", users);
    if (st != kStatusOk) {
        report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, users)) return;
    ui::list_show(env.ui, list);
    for (;;) {
        ui::clear_row(env.ui, kPromptRow);
        uint8_t key = 0;
        int selected = 0;
        ui::list_select(env.ui, yesvalue(env), false, key, selected, list);
        if (key == ui::kKeyLeave) break;
        std::vector<std::string> lists;
        if (is_insert_key(key)) {
            std::string name;
            if (!ask_name(env, kUserPromptLine, name)) continue;
            if (read_index_list_register(env.fs, program_dir, lists) != kStatusOk) continue;
            AddEverywhere done = add_user_everywhere(env.fs, env.ss, lists, name);
            if (done.status != kStatusOk) show_partly_added(env, done.failed_list);
            else if (ui::list_append(env.fs, list, name) == kStatusOk) show_end(env, list);
        } else if (is_delete_key(key) && list.count > 0) {
            int at = entry_under_cursor(list);
            if (!confirm_deletion(env)) continue;
            if (read_index_list_register(env.fs, program_dir, lists) != kStatusOk) continue;
            st = delete_user_everywhere(env.fs, env.ss, lists, ui::list_get(list, at));
            if (st != kStatusOk) report_status(env.fs, st);
            else remove_entry(env, list, at);
        }
    }
}

void draw_start_screen(EditorEnv& env, bool main_list) {
    ui::clear_rows(env.ui, ui::kAreaScreen, ui::kMessageRow, kStartLastRow);
    ui::show_title(env.ui, kTitleLine);
    centre_text(env, kStartHeadingRow, text(env, kHeadingLine), kNormal);
    put_text(env, kGroupChoiceRow, kChoiceColumn, text(env, kGroupChoiceLine), kNormal);
    if (main_list)
        ui::show_screen_line(env.ui,
                             {.row = kUserChoiceRow,
                              .column = kChoiceColumn,
                              .style = kNormal,
                              .width = ui::kScreenWidth - kChoiceColumn},
                             kUserChoiceLine);
    centre_text(env, kStartKeyRow, text(env, kKeyLine), kHighlight);
}

}  // namespace

Status read_index_list_register(FrameState& fs, std::string_view dir, std::vector<std::string>& lists) {
    lists.clear();
    const std::string name = file_in(dir, kIndexRegisterName);
    std::string bytes;
    bool found = false;
    if (store::read_register_bytes(fs, dir, bytes, &found) == kStatusOk) lists = store::register_lines(bytes);
    // Missing, unreadable or without a line: no index list to work on.
    if (!found || lists.empty()) {
        lists.clear();
        show_file_error(fs, kFileMissingOrDamaged, name);
        return kStatusReported;
    }
    return kStatusOk;
}

AddEverywhere add_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                                  std::string_view name) {
    // The other lists are visited only for this change: the run's own path stays.
    const std::string own_path = ss.current_path;
    const std::string group = all_users_group();
    AddEverywhere result;
    for (const std::string& line : lists) {
        const std::string path = directory_form(line);
        // A change of this list that a stop interrupted would otherwise keep
        // it refused (letter n) until qdutil next starts on it.
        recover_users_list(fs, ss, path);
        Status st = add_user(fs, ss, path, name);
        if (st == kStatusOk) st = add_member(fs, ss, path, name, group);
        if (st != kStatusOk) {
            report_status(fs, st);
            result.status = st;
            result.failed_list = line;
            break;
        }
        result.completed++;
    }
    ss.current_path = own_path;
    return result;
}

Status delete_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                              std::string_view name) {
    const std::string own_path = ss.current_path;
    Status last = kStatusOk;
    for (const std::string& line : lists) {
        const std::string path = directory_form(line);
        recover_users_list(fs, ss, path);
        last = delete_user(fs, ss, path, name);
        if (last != kStatusOk) report_status(fs, last);
    }
    ss.current_path = own_path;
    return last;
}

void user_group_editor(FrameState& fs, ui::UiState& ui, store::StoreState& ss) {
    EditorEnv env{fs, ui, ss};
    const std::string own_path = env.ss.current_path;
    const std::string path = env.ss.selected_path;
    std::string program_dir;
    const bool main_list = store::is_main_index_list(env.fs, path, program_dir);
    draw_start_screen(env, main_list);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        if (is_leave_key(key)) break;
        if (key == ui::kKeyFunction1 || key == 'c' || key == 'C') group_editor(env, path);
        else if ((key == ui::kKeyFunction2 || key == 'm' || key == 'M') && main_list) users_editor(env, path, program_dir);
        else if (key == ui::kKeyHelp || key == 'h' || key == 'H') ui::show_help(env.fs, env.ui, path, kEditorHelpTopic);
        else continue;
        draw_start_screen(env, main_list);
    }
    env.ss.current_path = own_path;
}

}  // namespace qd::users
