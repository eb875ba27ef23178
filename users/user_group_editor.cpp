#include "users/user_group_editor.h"

#include <algorithm>
#include <functional>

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
#include "ui/messages.h"

namespace qd::users {
namespace {

// The parts of the run the editor works on.
struct EditorEnv {
    FrameState& fs;
    ui::UiState& ui;
    store::StoreState& ss;
    const TellChange& tell;
};

// A change of the users list, told with its result: a file error is a
// failure, a refusal of the list (there already, no such name) a refusal.
Status told(EditorEnv& env, std::string_view what, std::string_view path,
            std::initializer_list<std::pair<std::string_view, std::string_view>> details, Status st) {
    if (!env.tell) return st;
    Change c(what, path);
    for (const auto& [name, value] : details) c.add(name, value);
    if (st != kStatusOk) {
        std::string why = "status " + std::to_string(status_code(st));
        if (is_dos_status(st) || st == kStatusReported) c.failed(why);
        else c.refused(why);
    }
    env.tell(c);
    return st;
}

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

// What a new entry came to.
enum class Insert : uint8_t {
    kAdded,      // in the file: it joins the list
    kAskAgain,   // refused (reported): the name is asked again
    kNotAdded,   // refused or failed (reported)
};

// What the keys of one editor do to its list; the editors differ only here.
struct ListKeys {
    bool read_only = false;   // the entries are only shown
    // Changes the file for a new entry.
    std::function<Insert(const std::string& name)> insert;
    // Before the question: false when the entry may not go (refused on screen).
    std::function<bool(int at)> may_delete;
    // Changes the file for an entry that goes; false when it failed (reported).
    std::function<bool(const std::string& name)> remove;
    // Enter on an entry; none: Enter does nothing.
    std::function<void(ui::SelectionList& list, int at)> enter;
};

// Names asked after the prompt line until one is added or the input is
// cancelled; an added name is appended, the last entries in view.
void insert_entry(EditorEnv& env, ui::SelectionList& list, int prompt_line, const ListKeys& keys) {
    std::string name;
    while (ask_name(env, prompt_line, name)) {
        Insert done = keys.insert(name);
        if (done == Insert::kAskAgain) continue;
        if (done == Insert::kAdded && ui::list_append(env.fs, list, name) == kStatusOk) show_end(env, list);
        return;
    }
}

// The entry under the cursor, once the deletion is confirmed.
void delete_entry(EditorEnv& env, ui::SelectionList& list, const ListKeys& keys) {
    int at = entry_under_cursor(list);
    if (keys.may_delete && !keys.may_delete(at)) return;
    if (!confirm_deletion(env)) return;
    if (keys.remove(ui::list_get(list, at))) remove_entry(env, list, at);
}

// The key loop of an editor over its list, until the list is left; the
// prompt line asks the name of a new entry.
void edit_list(EditorEnv& env, ui::SelectionList& list, int prompt_line, const ListKeys& keys) {
    for (;;) {
        ui::clear_row(env.ui, kPromptRow);
        uint8_t key = 0;
        int selected = 0;
        ui::list_select(env.ui, yesvalue(env), false, key, selected, list);
        if (key == ui::kKeyLeave) return;
        if (keys.read_only) continue;
        if (is_insert_key(key)) insert_entry(env, list, prompt_line, keys);
        else if (is_delete_key(key) && list.count > 0) delete_entry(env, list, keys);
        else if (is_enter_key(key) && list.count > 0 && keys.enter) keys.enter(list, entry_under_cursor(list));
    }
}

// A new entry's change of the users list; one that failed is reported and
// the name asked again.
Insert added_or_ask_again(EditorEnv& env, Status st) {
    if (st == kStatusOk) return Insert::kAdded;
    ui::report_status(env.fs, st);
    return Insert::kAskAgain;
}

// A deleted entry's change of the users list; false when it failed (reported).
bool removed(EditorEnv& env, Status st) {
    if (st != kStatusOk) ui::report_status(env.fs, st);
    return st == kStatusOk;
}

void member_editor(EditorEnv& env, const std::string& path, const std::string& group, int position) {
    ui::clear_row(env.ui, kEditorHeadingRow);
    centre_text(env, kEditorHeadingRow, group, kNormal);
    NameList members;
    Status st = list_users(env.fs, env.ss, path, group, members);
    if (st != kStatusOk) {
        ui::report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, members)) return;
    ListKeys keys;
    // The first group holds everybody; its members are only shown.
    keys.read_only = position == 0;
    keys.insert = [&](const std::string& name) {
        return added_or_ask_again(env, told(env, "member add", path, {{"user", name}, {"group", group}},
                                            add_member(env.fs, env.ss, path, name, group)));
    };
    keys.remove = [&](const std::string& name) {
        return removed(env, told(env, "member delete", path, {{"user", name}, {"group", group}},
                                 remove_member(env.fs, env.ss, path, name, group)));
    };
    if (keys.read_only) ui::show_title(env.ui, kReadOnlyTitleLine);
    ui::list_show(env.ui, list);
    edit_list(env, list, kUserPromptLine, keys);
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
        ui::report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, groups)) return;
    ListKeys keys;
    keys.insert = [&](const std::string& name) {
        return added_or_ask_again(env, told(env, "group add", path, {{"group", name}}, add_group(env.fs, env.ss, path, name)));
    };
    keys.may_delete = [&](int at) {
        if (at != 0) return true;
        refuse_first_group(env);
        return false;
    };
    keys.remove = [&](const std::string& name) {
        return removed(env, told(env, "group delete", path, {{"group", name}}, delete_group(env.fs, env.ss, path, name)));
    };
    keys.enter = [&](ui::SelectionList& l, int at) {
        member_editor(env, path, ui::list_get(l, at), at);
        draw_group_editor(env, l);
    };
    draw_group_editor(env, list);
    edit_list(env, list, kGroupPromptLine, keys);
}

// Users are added to and deleted from every index list of the register; a
// register that cannot be read leaves the list as it is (its file error
// shown).
void users_editor(EditorEnv& env, const std::string& path, const std::string& program_dir) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kEditorFirstRow, kEditorLastRow);
    ui::show_title(env.ui, kEditorTitleLine);
    centre_text(env, kEditorHeadingRow, text(env, kUsersHeadingLine), kNormal);
    NameList users;
    Status st = list_users(env.fs, env.ss, path, "", users);
    if (st != kStatusOk) {
        ui::report_status(env.fs, st);
        return;
    }
    ui::SelectionList list;
    ui::list_init(list);
    if (!fill_list(env, list, users)) return;
    ListKeys keys;
    keys.insert = [&](const std::string& name) {
        std::vector<std::string> lists;
        if (read_index_list_register(env.fs, program_dir, lists) != kStatusOk) return Insert::kNotAdded;
        AddEverywhere done = add_user_everywhere(env.fs, env.ss, lists, name);
        told(env, "user add", path, {{"name", name}, {"lists", std::to_string(lists.size())}}, done.status);
        if (done.status == kStatusOk) return Insert::kAdded;
        show_partly_added(env, done.failed_list);
        return Insert::kNotAdded;
    };
    keys.remove = [&](const std::string& name) {
        std::vector<std::string> lists;
        if (read_index_list_register(env.fs, program_dir, lists) != kStatusOk) return false;
        return removed(env, told(env, "user delete", path, {{"name", name}, {"lists", std::to_string(lists.size())}},
                                 delete_user_everywhere(env.fs, env.ss, lists, name)));
    };
    ui::list_show(env.ui, list);
    edit_list(env, list, kUserPromptLine, keys);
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
        ui::show_file_error(fs, kFileMissingOrDamaged, name);
        return kStatusReported;
    }
    return kStatusOk;
}

AddEverywhere add_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                                  std::string_view name) {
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
            ui::report_status(fs, st);
            result.status = st;
            result.failed_list = line;
            break;
        }
        result.completed++;
    }
    return result;
}

Status delete_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                              std::string_view name) {
    Status last = kStatusOk;
    for (const std::string& line : lists) {
        const std::string path = directory_form(line);
        recover_users_list(fs, ss, path);
        last = delete_user(fs, ss, path, name);
        if (last != kStatusOk) ui::report_status(fs, last);
    }
    return last;
}

void user_group_editor(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell) {
    EditorEnv env{fs, ui, ss, tell};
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
}

}  // namespace qd::users
