#include "setup/sub_index_list.h"

#include <algorithm>
#include <array>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/batch_files.h"
#include "setup/index_files.h"
#include "store/control_record.h"
#include "store/index_register.h"
#include "store/state_letter.h"
#include "store/users_file.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
#include "ui/text_table.h"
#include "ui/messages.h"

namespace qd::setup {

using qd::store::ControlRecord;
using qd::store::Cw;

namespace {

constexpr int kTitleLine = 356;
constexpr int kExplainLine = 339;
constexpr int kDirPromptLine = 341;
constexpr int kNotAPathLine = 337;
constexpr int kNoSpaceLine = 229;
constexpr int kCannotCreateLine = 206;
constexpr int kCannotOpenLine = 93;
constexpr int kNotIdleLine = 164;
constexpr int kDoneLine = 347, kDoneEndLine = 348, kLeaveLine = 349;
constexpr int kBatchLine = 335;
constexpr int kCopySourceLine = 336, kCopyTargetLine = 176;
constexpr int kEndColumn = 79;        // refusals of this screen end at column 79
constexpr int kDoneColumn = 4;
constexpr uint16_t kCopyBlock = 1000;
constexpr size_t kQdsLimit = 200;

// The template and program-directory files of a new index list, in the order
// they are copied after qd1.qdx (qd12.qdx only without network mode).
constexpr std::array<std::string_view, 12> kCopiedFiles = {
    qd::kQdnName,       qd::kQdfieldsName,        qd::kQdmacrosName,      qd::kQduswordName,
    qd::kMessageFileName, qd::kQd16Name,          qd::kScreenTextName,    qd::kTerminalProfileName,
    qd::kIdleStateFileName, qd::kWordProcessorListName, qd::kQdcscrName,  qd::kQdmap1Name,
};


// The catalog text as the format of the copy message takes it: the message
// up to its end mark, without the blank the fetch appends.
std::string raw_catalog(qd::Msg m) {
    std::string t = qd::fetch_message(90, m);
    if (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

void show_cannot_open(IndexListEnv& env, std::string_view name) {
    std::string text = " " + raw_catalog(qd::Msg::ErrorOpening) + " " + std::string(name) + " " +
                       raw_catalog(qd::Msg::PressKey);
    ui::show_at_cursor(env.ui, kStyleNormal, text);
    ui::next_key(env.ui);
}

// Case folding of names: ASCII and the letters of code page 437 that have both cases.
uint8_t fold(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    static constexpr uint8_t kPairs[][2] = {{0x8E, 0x84}, {0x99, 0x94}, {0x9A, 0x81}, {0x80, 0x87},
                                            {0x90, 0x82}, {0x8F, 0x86}, {0x92, 0x91}, {0xA5, 0xA4}};
    for (const auto& p : kPairs)
        if (c == p[0]) return p[1];
    return c;
}

std::string folded_name(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    std::string out;
    for (char c : s.substr(b, e - b + 1)) out += static_cast<char>(fold(static_cast<uint8_t>(c)));
    return out;
}

// The DOS time word of a file, 0 when it is not there.
uint16_t time_word(IndexListEnv& env, const std::string& name) {
    dos::FindData fd;
    if (qd::fl_find_first(env.fs, name, 0, fd) != qd::kStatusOk) return 0;
    return fd.time;
}

// Writing the stamped record gives qd1.qdx the time of that write, which is
// a tick later than the stamp when a 2-second tick passes in between: the
// file takes back the time its record names.
void keep_time_word(IndexListEnv& env, const std::string& name, uint16_t time) {
    qd::OpenFile h;
    if (qd::fl_open(env.fs, name, dos::kRead | dos::kDenyNone, h) != qd::kStatusOk) return;
    uint16_t now = 0, date = 0;
    if (qd::fl_get_file_time(env.fs, h, now, date) == qd::kStatusOk && now != time)
        qd::fl_set_file_time(env.fs, h, time, date);
}

// The state letter's state of `dir` (untrusted when there is no state file, or more than one).
int state_of(IndexListEnv& env, std::string_view dir) { return qd::store::peek_state(env.fs, with_backslash(dir)); }

qd::Status write_bytes(IndexListEnv& env, const std::string& name, std::string_view bytes) {
    qd::OpenFile h;
    qd::Status st = qd::fl_create(env.fs, name, 0, h);
    if (st != qd::kStatusOk) return st;
    uint16_t written = 0;
    st = qd::fl_write(env.fs, h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    if (st == qd::kStatusOk && written != bytes.size()) st = qd::status_from_dos(dos::kDiskFull);
    qd::Status closed = h.close();
    if (st == qd::kStatusOk) st = closed;
    if (st != qd::kStatusOk) qd::fl_delete(env.fs, name);   // no half-made index file is left
    return st;
}

// The form x:\name: a drive letter, a colon, a backslash and at least one more character.
bool has_directory_form(const std::string& d) {
    return d.size() >= 4 && d[0] >= 'a' && d[0] <= 'z' && d[1] == ':' && d[2] == '\\';
}

bool enough_space(IndexListEnv& env, char drive_letter) {
    uint8_t drive = static_cast<uint8_t>(drive_letter - 'a' + 1);
    dos::DiskFree df;
    if (!qd::fl_free_space(env.fs, drive, df)) return false;
    // The exact figure: cluster counts round the space down to whole clusters.
    return dos::free_bytes(drive) >= kSubIndexFreeBytes;
}

// Step 2: the directory, checked and created. False when the user cancels.
bool ask_new_directory(IndexListEnv& env, std::string& dir) {
    for (;;) {
        clear_from(env, kFormFirstRow);
        std::string typed;
        if (!read_input_line(env, kPromptRow, 0, text_line(env, kDirPromptLine), typed)) return false;
        if (typed.empty()) return false;
        std::string d = lower_ascii(typed);
        int refusal = 0;
        if (!has_directory_form(d)) refusal = kNotAPathLine;
        else {
            d = without_backslash(d);
            if (!enough_space(env, d[0])) refusal = kNoSpaceLine;
            else if (qd::fl_make_dir(env.fs, d) != qd::kStatusOk) refusal = kCannotCreateLine;
        }
        if (refusal == 0) {
            dir = d;
            return true;
        }
        flash_row2(env, text_line(env, refusal), kEndColumn, kTwoSeconds);
    }
}

// Step 4: the administrator of the new list, a user of the program
// directory's index list. False when the user cancels.
bool ask_administrator(IndexListEnv& env, const std::string& program_dir, std::string& name) {
    for (;;) {
        clear_from(env, kFormFirstRow);
        std::string prompt = " " + raw_catalog(qd::Msg::GiveAdministrator) + " ";
        std::string typed;
        if (!read_input_line(env, kPromptRow, 0, prompt, typed) || typed.empty()) return false;
        qd::Status st = find_user_in(env, program_dir, typed);
        if (st == qd::kStatusOk) {
            name = typed;
            return true;
        }
        qd::ui::report_status(env.fs, st);
    }
}

// The settings of the current index list over the template's record: fnop,
// words 23-51 and 54 to the end come from the working copy; the template
// keeps its counts and release words (0-19, 21, 22, 52, 53).
void patch_record(ControlRecord& rec, const ControlRecord& working) {
    auto take = [&](size_t first_word, size_t end_byte) {
        std::copy(working.bytes.begin() + 2 * first_word, working.bytes.begin() + end_byte,
                  rec.bytes.begin() + 2 * first_word);
    };
    take(static_cast<size_t>(Cw::fnop), qd::store::word_offset(Cw::unused21));
    take(static_cast<size_t>(Cw::unused23), qd::store::word_offset(Cw::qd11high));
    take(static_cast<size_t>(Cw::wrdgap), qd::store::kControlRecordSize);
}

void stamp_record(IndexListEnv& env, const std::string& d, ControlRecord& rec) {
    auto t = [&](std::string_view name) { return time_word(env, d + std::string(name)); };
    qd::store::cr_set(rec, Cw::qd1time, t(qd::kControlRecordName));
    qd::store::cr_set(rec, Cw::qdntime, t(qd::kQdnName));
    qd::store::cr_set(rec, Cw::qd0time, t(qd::kQd0Name));
    qd::store::cr_set(rec, Cw::qd2time, t(qd::kQd2Name));
    qd::store::cr_set(rec, Cw::qd3time, t(qd::kFileRegisterName));
    qd::store::cr_set(rec, Cw::qd4time, t(qd::kDirectoryTableName));
    qd::store::cr_set(rec, Cw::qd9time, t(qd::kWordProcessorListName));
    qd::store::cr_set(rec, Cw::qddtime, static_cast<uint16_t>(t(qd::kDFamilyFirstName) % 29));
    qd::store::cr_set(rec, Cw::qditime, static_cast<uint16_t>(t(qd::kIFamilyFirstName) % 29));
    qd::store::cr_set(rec, Cw::qdmtime, t(qd::kQdmap1Name));
}

// Step 7: every file of the new index list but its state file, which
// sub_index_list copies once the list is whole.
void set_up_files(IndexListEnv& env, const std::string& p, const std::string& d, bool network,
                  const std::string& administrator) {
    const std::string ds = d + "\\";
    // Help files: every qdh*.qdx of the program directory.
    dos::FindData fd;
    std::vector<std::string> help;
    for (qd::Status st = qd::fl_find_first(env.fs, p + std::string(qd::kHelpFamilyPattern), 0, fd); st == qd::kStatusOk;
         st = qd::fl_find_next(env.fs, fd))
        help.push_back(lower_ascii(fd.name));
    for (const std::string& name : help) copy_with_status(env, p + name, ds + name, CopyStyle::kTwoRowsHelp, ds + name);

    store::BatchProgress progress{text_line(env, kBatchLine)};
    store::write_full_form_l(env.fs, p, d, &progress);

    const std::string control = ds + std::string(qd::kControlRecordName);
    if (copy_with_status(env, p + std::string(qd::kTemplateRecordName), control, CopyStyle::kTwoRows, control) ==
        CopyResult::kCopied) {
        ControlRecord rec;
        if (qd::store::read_control_record(env.fs, ds, rec) == qd::store::RecordResult::kOk) {
            patch_record(rec, env.ss.working);
            if (qd::store::write_control_record(env.fs, ds, rec) != qd::store::RecordResult::kOk)
                qd::ui::show_file_error(env.fs, qd::kFileNotSaved, control);
        }
    }
    const std::string users_file(qd::kUsersFileName);
    if (!network) copy_with_status(env, p + users_file, ds + users_file, CopyStyle::kTwoRows, ds + users_file);
    for (std::string_view copied : kCopiedFiles) {
        if (copied == qd::kIdleStateFileName) continue;
        const std::string name(copied);
        copy_with_status(env, p + name, ds + name, CopyStyle::kTwoRows, ds + name);
    }

    for (const NewIndexFile& f : new_index_files()) {
        if (network && f.name == qd::kQd14Name) {
            qd::Status st = build_network_users_list(env, p, ds, administrator);
            if (st != qd::kStatusOk) qd::ui::report_status(env.fs, st);
        }
        std::string name = ds + std::string(f.name);
        if (write_bytes(env, name, f.bytes) != qd::kStatusOk) show_cannot_open(env, name);
    }
}

}  // namespace

std::string text_line(IndexListEnv& env, int line) { return ui::screen_line(env.ui, line); }

void flash_row2(IndexListEnv& env, std::string_view text, int end_column, uint16_t hundredths) {
    int column = std::max(0, end_column - static_cast<int>(text.size()));
    ui::show_at(env.ui, kNoticeRow, column, text, kStyleHighlight);
    ui::timed_wait(env.ui, hundredths);
    clear_row(env, kNoticeRow);
}

bool program_dir_of(IndexListEnv& env, std::string_view index_path, std::string& program_dir) {
    program_dir.clear();
    qd::OpenFile h;
    std::string name = file_in(index_path, qd::kSearchBatchName);
    if (qd::fl_open(env.fs, name, dos::kRead | dos::kDenyNone, h) != qd::kStatusOk) return false;
    char buffer[kQdsLimit];
    uint16_t got = 0;
    qd::Status st = qd::fl_read(env.fs, h, buffer, sizeof buffer, got);
    h.close();
    if (st != qd::kStatusOk) return false;
    std::string word = store::search_line_program_dir(std::string_view(buffer, got), kQdsLimit);
    // A qds.bat that names no program directory cannot lead to the templates.
    if (word.empty()) return false;
    program_dir = with_backslash(word);
    return true;
}

bool wait_for_idle(IndexListEnv& env, std::string_view dir) {
    for (int look = 0; look < 10; ++look) {
        if (state_of(env, dir) == qd::store::kStateFree) return true;
        if (look < 9) ui::timed_wait(env.ui, kOneSecond);
    }
    return false;
}

CopyResult copy_with_status(IndexListEnv& env, std::string_view source, std::string_view destination,
                            CopyStyle style, std::string_view shown_name) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kCopySourceRow, kCopyLastRow);
    std::string from = text_line(env, kCopySourceLine), to = text_line(env, kCopyTargetLine);
    if (style == CopyStyle::kOneRow) {
        // All four in one row, which a long name runs on from into the next.
        ui::show_text(env.ui, ui::kAreaScreen, kCopySourceRow, kCopyColumn, 2 * kScreenWidth,
                      from + " " + std::string(source) + " " + to + " " + std::string(shown_name), kStyleNormal);
    } else {
        std::string blank = style == CopyStyle::kTwoRowsHelp ? " " : "";
        ui::show_at(env.ui, kCopySourceRow, kCopyColumn, from + " " + std::string(source) + blank, kStyleNormal);
        ui::show_at(env.ui, kCopyTargetRow, kCopyColumn, to + " " + std::string(shown_name) + blank, kStyleNormal);
    }

    qd::OpenFile in, out;
    qd::Status st = qd::fl_open(env.fs, source, dos::kRead | dos::kDenyNone, in);
    if (st != qd::kStatusOk) {
        show_cannot_open(env, source);
        return st == qd::kOpenNotFound || st == qd::status_from_dos(dos::kPathNotFound) ? CopyResult::kSourceMissing
                                                                          : CopyResult::kFailed;
    }
    if (qd::fl_create(env.fs, destination, 0, out) != qd::kStatusOk) {
        in.close();
        show_cannot_open(env, shown_name);
        return CopyResult::kFailed;
    }
    char buffer[kCopyBlock];
    bool whole = true;
    for (;;) {
        uint16_t got = 0, written = 0;
        if (qd::fl_read(env.fs, in, buffer, kCopyBlock, got) != qd::kStatusOk) {
            whole = false;
            break;
        }
        if (got == 0) break;
        // A full disk writes less than asked: that copy is not made.
        if (qd::fl_write(env.fs, out, buffer, got, written) != qd::kStatusOk || written != got) {
            whole = false;
            break;
        }
        if (got < kCopyBlock) break;
    }
    in.close();
    if (out.close() != qd::kStatusOk) whole = false;
    if (whole) return CopyResult::kCopied;
    qd::fl_delete(env.fs, destination);
    qd::ui::show_file_error(env.fs, qd::kFileNotSaved, shown_name);
    return CopyResult::kFailed;
}

qd::Status find_user_in(IndexListEnv& env, std::string_view dir, std::string_view name) {
    if (state_of(env, dir) == qd::store::kStateUsersReplacing) return qd::kStatusGroupsRenewing;   // the list is being replaced
    qd::store::UsersFile list;
    qd::Status st = qd::store::read_users_file(env.fs, dir, list);
    if (st != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged, with_backslash(dir) + std::string(qd::kUsersFileName));
        return qd::kStatusReported;
    }
    std::string wanted = folded_name(name);
    for (const qd::store::UserEntry& u : list.users)
        if (!u.name.empty() && folded_name(u.name) == wanted) return qd::kStatusOk;
    return qd::kStatusBadUser;
}

qd::Status build_network_users_list(IndexListEnv& env, std::string_view program_dir,
                                    std::string_view new_dir, std::string_view administrator) {
    qd::store::UsersFile all;
    qd::Status st = qd::store::read_users_file(env.fs, program_dir, all);
    if (st != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged,
                            with_backslash(program_dir) + std::string(qd::kUsersFileName));
        return qd::kStatusReported;
    }
    qd::store::UsersFile list;
    list.administrator = std::string(administrator);
    list.groups.push_back(raw_catalog(qd::Msg::All));
    for (const qd::store::UserEntry& u : all.users) {
        if (u.name.empty()) continue;
        bool known = false;
        for (const qd::store::UserEntry& v : list.users) known = known || folded_name(v.name) == folded_name(u.name);
        if (!known) list.users.push_back({u.name, {1}});
    }
    st = qd::store::write_users_file(env.fs, new_dir, list);
    if (st != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileNotSaved, with_backslash(new_dir) + std::string(qd::kUsersFileName));
        return qd::kStatusReported;
    }
    return qd::kStatusOk;
}

void sub_index_list(IndexListEnv& env) {
    clear_from(env, kMessageRow);
    ui::show_title(env.ui, kTitleLine);
    ui::show_screen_line(env.ui, {.row = kInfoRow}, kExplainLine);

    std::string d;
    if (!ask_new_directory(env, d)) return;
    // From here on an early end takes the new, still empty directory away again.
    std::string p;
    if (!program_dir_of(env, env.ss.selected_path, p)) {
        ui::show_at(env.ui, kNoticeRow, 0, text_line(env, kCannotOpenLine) + " " + std::string(qd::kSearchBatchName),
                    kStyleHighlight);
        ui::timed_wait(env.ui, kTwoSeconds);
        clear_row(env, kNoticeRow);
        qd::fl_remove_dir(env.fs, d);
        return;
    }
    bool network = (qd::store::cr_get(env.ss.working, Cw::control_word) & qd::store::kCwNetworkMode) != 0;
    std::string administrator;
    if (network && !ask_administrator(env, p, administrator)) {
        qd::fl_remove_dir(env.fs, d);
        return;
    }
    p = lower_ascii(p);
    if (!wait_for_idle(env, p)) {
        ui::show_at(env.ui, kNoticeRow, 0, text_line(env, kNotIdleLine), kStyleHighlight);
        ui::timed_wait(env.ui, kThreeSeconds);
        clear_row(env, kNoticeRow);
        qd::fl_remove_dir(env.fs, d);
        return;
    }

    // A register that cannot be read whole could not take the new list: it
    // would be set up for nothing.
    std::string reg;
    if (store::read_register_bytes(env.fs, p, reg) != qd::kStatusOk) {
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged, p + std::string(kIndexRegisterName));
        qd::fl_remove_dir(env.fs, d);
        return;
    }

    set_up_files(env, p, d, network, administrator);

    ControlRecord rec;
    const std::string ds = d + "\\";
    if (qd::store::read_control_record(env.fs, ds, rec) == qd::store::RecordResult::kOk) {
        stamp_record(env, ds, rec);
        if (qd::store::write_control_record(env.fs, ds, rec) != qd::store::RecordResult::kOk)
            qd::ui::show_file_error(env.fs, qd::kFileNotSaved, ds + std::string(qd::kControlRecordName));
        else
            keep_time_word(env, ds + std::string(qd::kControlRecordName), qd::store::cr_get(rec, Cw::qd1time));
    }

    // The state file last, and the register entry after it: until the list
    // is whole it has no state file, no program takes it for an index list,
    // and the register does not name it.
    const std::string state(qd::kIdleStateFileName);
    copy_with_status(env, p + state, ds + state, CopyStyle::kTwoRows, ds + state);
    qd::Status st = store::append_register_line(env.fs, p, ds);
    if (st != qd::kStatusOk) qd::ui::show_file_error(env.fs, qd::kFileNotSaved, p + std::string(kIndexRegisterName));
    if (env.tell) {
        qd::Change c("sub-list", ds);
        c.add("program_dir", p);
        if (network) c.add("administrator", administrator);
        if (st != qd::kStatusOk) c.failed("the index-list register was not saved; it does not name the new list");
        env.tell(c);
    }

    clear_from(env, kBodyFirstRow);
    ui::show_at(env.ui, kDoneRow, kDoneColumn, text_line(env, kDoneLine) + " " + d + " " + text_line(env, kDoneEndLine),
                kStyleNormal);
    ui::show_centred(env.ui, kLeaveRow, text_line(env, kLeaveLine), kStyleNormal);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyEsc || key == 'E' || key == 'e' || key == ui::kKeyLeave) break;
    }
    clear_from(env, kMessageRow);
}

}  // namespace qd::setup
