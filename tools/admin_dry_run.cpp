// qdadmin's dry runs: what a changing command would change, read through the
// modules the command changes the list by, and nothing written.
#include <cstdio>
#include <string>
#include <vector>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/status.h"
#include "maintenance/document_move.h"
#include "maintenance/labels.h"
#include "platform/dos.h"
#include "store/control_record.h"
#include "store/directory_table.h"
#include "store/file_bytes.h"
#include "store/file_register.h"
#include "store/locate.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/users_file.h"
#include "tools/admin.h"
#include "users/names.h"
#include "users/user_group_editor.h"

namespace qd::tools {

namespace {

// Used for names and labels that go to the output, whereas messages through say() are built with
// cp437_to_utf8.
std::string shown(std::string_view cp437) { return dos::cp437_to_terminal(cp437); }

// Writes one change as a line of tab-separated parts. With json set, the parts are also kept as a
// row, before they are joined; the text line is written in both cases.
void line(const AdminOutput& o, const std::vector<std::string>& parts) {
    if (o.json) o.rows.push_back(parts);
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "\t") + p;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), o.out);
}

// Returns the exit code along with saying the reason, so a caller can leave with it in one
// statement. Unreadable files end in kFailure; requests that the state of the list does not allow
// end in kRefused.
AdminExit unreadable(const AdminOutput& o, std::string_view dir, std::string_view name) {
    say(o, dos::cp437_to_utf8(file_in(dir, name)) + ": cannot be read");
    return AdminExit::kFailure;
}

// On false `entries` is left as it was, since decoding starts only after the table was read.
bool read_entries(AdminList& list, std::string_view dir, std::vector<store::DirectoryEntry>& entries) {
    std::string table;
    if (store::read_directory_table(list.fs, dir, table) != kStatusOk) return false;
    store::decode_directory_table(table, entries);
    return true;
}

}  // namespace

// Shows the path, the present label and the new label of the one entry that labelled_entry picks.
// That entry is a pointer into `entries`, so the vector must stay unchanged until the line is out.
AdminExit dry_run_label(AdminList& list, std::string_view directory, std::string_view label, const AdminOutput& o) {
    std::vector<store::DirectoryEntry> entries;
    if (!read_entries(list, list.dir, entries)) return unreadable(o, list.dir, kDirectoryTableName);
    const store::DirectoryEntry* found = labelled_entry(entries, directory);
    if (found == nullptr) {
        say(o, "the directory table of the index list has no entry for " + dos::cp437_to_utf8(directory));
        return AdminExit::kRefused;
    }
    // An empty label stands for a row of blanks, and the blanks are what is shown, so the line
    // agrees with what would be stored.
    std::string text = label.empty() ? std::string(maintenance::kEmptyLabelBlanks, ' ') : std::string(label);
    line(o, {shown(found->path), shown(found->label), shown(text)});
    return AdminExit::kDone;
}

// Prints first a "file" line for each file found in the source, then an "entry" line for each
// table entry that names the source. The files come out before the table is read, so a run that
// fails on the table has already printed them.
AdminExit dry_run_move_docs(AdminList& list, std::string_view from, std::string_view to, const AdminOutput& o) {
    std::string source, target;
    // Settles both directories and says its own reason when it cannot; its exit code is passed on
    // unchanged.
    AdminExit e = move_docs_directories(list, from, to, source, target, o);
    if (e != AdminExit::kDone) return e;
    // Both need the closing backslash because file names are appended directly: "c:\alt\" and
    // "a.txt" make "c:\alt\a.txt".
    source = with_backslash(source);
    target = with_backslash(target);
    dos::FindData fd;
    // Attribute 0 asks DOS for ordinary files, so subdirectories, hidden files and system files do
    // not appear. An empty directory fails the first search and prints nothing.
    for (uint16_t r = dos::find_first(source + "*.*", 0, fd); r == dos::kOk; r = dos::find_next(fd))
        line(o, {"file", shown(source + fd.name), shown(target + fd.name)});
    std::vector<store::DirectoryEntry> entries;
    if (!read_entries(list, list.dir, entries)) return unreadable(o, list.dir, kDirectoryTableName);
    // Entries are matched by key and not by their text, so an entry written with other punctuation
    // than `source` still matches. The key is worked out once, ahead of the loop.
    const std::string key = store::path_key(source);
    for (const store::DirectoryEntry& d : entries)
        if (store::path_key(d.path) == key) line(o, {"entry", shown(d.path), shown(store::entry_path(target))});
    return AdminExit::kDone;
}

// Goes through every index list in the register and shows each directory entry whose first letter
// would change.
AdminExit dry_run_drive(AdminList& list, char letter, const AdminOutput& o) {
    std::vector<std::string> lists;
    if (!maintenance::read_register_directories(list.fs, list.dir, lists))
        return unreadable(o, list.dir, kIndexRegisterName);
    AdminExit e = AdminExit::kDone;
    for (const std::string& d : lists) {
        std::vector<store::DirectoryEntry> entries;
        if (!read_entries(list, d, entries)) {
            // One unreadable table does not end the run: the other lists are still shown, and the
            // failure is kept for the exit code.
            e = unreadable(o, d, kDirectoryTableName);
            continue;
        }
        // As the rewrite: every entry that does not begin with a blank takes the letter.
        for (const store::DirectoryEntry& en : entries) {
            // The test for an empty path must come first, as the next ones read its first
            // character. An entry that has the letter already is no change and is left out.
            if (en.path.empty() || en.path[0] == ' ' || en.path[0] == letter) continue;
            std::string moved = en.path;
            // Only the first character is replaced: with letter D, "C:\TEXTE" becomes "D:\TEXTE".
            moved[0] = letter;
            line(o, {shown(d), shown(en.path), shown(moved)});
        }
    }
    return e;
}

// Tests the conditions in the order network mode, main index list, register, and then looks
// through the users file of each registered list. Unlike dry_run_drive it stops at the first list
// that cannot be read.
AdminExit dry_run_user(AdminList& list, bool add, std::string_view name, const AdminOutput& o) {
    store::Switches switches;
    if (store::peek_switches(list.fs, list.dir, switches) != store::RecordResult::kOk)
        return unreadable(o, list.dir, kControlRecordName);
    if (!switches.network_mode) {
        say(o, "the users of an index list are kept in network mode only");
        return AdminExit::kRefused;
    }
    std::string program_dir;
    // `program_dir` is used on both ways: the refusal names it, and otherwise the register is read
    // from it.
    if (!store::is_main_index_list(list.fs, list.dir, program_dir)) {
        say(o, "users are added and deleted in the main index list only (" + dos::cp437_to_utf8(program_dir) + ")");
        return AdminExit::kRefused;
    }
    std::vector<std::string> lists;
    if (users::read_index_list_register(list.fs, program_dir, lists) != kStatusOk)
        return unreadable(o, program_dir, kIndexRegisterName);
    size_t changes = 0;
    for (const std::string& d : lists) {
        store::UsersFile f;
        if (store::read_users_file(list.fs, d, f) != kStatusOk) return unreadable(o, d, kUsersFileName);
        bool there = false;
        for (const store::UserEntry& u : f.users) there = there || users::same_name(u.name, name);
        // One list that has the name is enough to refuse an addition, though lines for the lists
        // before it are already out.
        if (add && there) {
            say(o, "the user is there already in " + dos::cp437_to_utf8(d));
            return AdminExit::kRefused;
        }
        // True when the list would change: adding where the name is absent, or deleting where it
        // is present. Adding where it is present has returned above, and deleting where it is
        // absent leaves that list alone.
        if (add != there) {
            line(o, {shown(d), add ? "add" : "delete", shown(name)});
            ++changes;
        }
    }
    // A deletion is refused only after every list was looked at, because a user may be missing in
    // some lists and present in others.
    if (!add && changes == 0) {
        say(o, "no such user");
        return AdminExit::kRefused;
    }
    return AdminExit::kDone;
}

// Tells by the state of the list which interrupted work there is: a change of the users list, a
// stopped removal, or neither. Only a stopped removal needs the further files to be read.
AdminExit dry_run_recover(AdminList& list, const AdminOutput& o) {
    int state = 0;
    std::string message;
    store::query_state(list.fs, list.ss, list.dir, state, message);
    if (state == store::kStateUsersReplacing) {
        line(o, {"users", "the interrupted change of the users list would be completed"});
        return AdminExit::kDone;
    }
    if (!store::removal_stopped(state)) {
        // Written directly and not through line(), so it adds no row for JSON.
        std::fputs("nothing to complete\n", o.out);
        return AdminExit::kDone;
    }
    // The files of the removal list, by number and register name.
    std::string bytes;
    // Stays empty if the removal list cannot be read, and the loop at the end then prints no
    // files.
    std::vector<uint16_t> numbers;
    if (store::read_whole_file(list.fs, file_in(list.dir, kRemovalListName), 0x10000, bytes) == kStatusOk)
        store::decode_removal_list(bytes, numbers);
    store::ControlRecord cr;
    std::vector<store::RegisterRecord> records;
    // Must come before the file register, whose reader needs the record count fil_exist from here.
    if (store::read_control_record(list.fs, list.dir, cr) != store::RecordResult::kOk)
        return unreadable(o, list.dir, kControlRecordName);
    if (store::read_file_register(list.fs, list.dir, store::cr_get(cr, store::Cw::fil_exist), records) != kStatusOk)
        return unreadable(o, list.dir, kFileRegisterName);
    for (uint16_t k : numbers) {
        // The numbers count from 1, so number 3 is records[2]. Zero and numbers past the end are
        // skipped, which keeps the index in range.
        if (k == 0 || k > records.size()) continue;
        const store::RegisterRecord& r = records[k - 1];
        // A record already marked as removed has its readable name in former_name; the others
        // still have it in `name`.
        line(o, {"file", std::to_string(k), shown(r.removed() ? r.former_name : r.name)});
    }
    return AdminExit::kDone;
}

}  // namespace qd::tools
