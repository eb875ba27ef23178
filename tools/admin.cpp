// qdadmin's commands over the modules of the utility.
#include "tools/admin.h"
#include "tools/admin_arguments.h"

#include <algorithm>
#include <map>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/status.h"
#include "maintenance/directory_input.h"
#include "maintenance/directory_table.h"
#include "maintenance/document_move.h"
#include "maintenance/labels.h"
#include "platform/dos.h"
#include "platform/host_login.h"
#include "platform/system_log.h"
#include "store/busy_wait.h"
#include "store/control_record.h"
#include "store/directory_table.h"
#include "store/file_register.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/store.h"
#include "store/users_file.h"
#include "users/names.h"
#include "users/user_group_editor.h"
#include "users/users_list.h"

namespace qd::tools {

namespace {

// Names, paths and labels are held in code page 437, while json_string and the message lines
// expect UTF-8, so text from the index list passes through here before it enters either. Text that
// is UTF-8 already, such as list.error, must not be converted a second time.
std::string utf8(std::string_view cp437) { return dos::cp437_to_utf8(cp437); }

// A file of the list as a message names it.
std::string named(std::string_view dir, std::string_view name) { return utf8(file_in(dir, name)); }

}  // namespace

// JSON string of a UTF-8 text.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    // The loop variable is unsigned so that the bytes of a multi-byte UTF-8 character, 0x80 and
    // up, stay above 0x20. As negative signed values they would fall into the control branch and
    // index hex out of range.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            // Bytes of multi-byte characters are copied one by one and unchanged, which keeps the
            // UTF-8 sequence whole.
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Gives a JSON value, not a member: null for an empty path, else an object with the DOS path and
// the host path behind it. A path that maps to no host path keeps its "dos" part and gets null for
// "host", so a reader can tell it from an empty one.
std::string directory_json(std::string_view dos_dir) {
    std::string host;
    if (dos_dir.empty()) return "null";
    bool mapped = dos::host_path(dos_dir, host);
    return "{\"dos\": " + json_string(utf8(dos_dir)) + ", \"host\": " + (mapped ? json_string(host) : "null") + "}";
}

// Each member is stored with its comma in front, because result_json appends list.json after
// members it has written itself. The key is quoted here, but the value must already be JSON: a
// plain string has to go through json_string first, while "true" or an array goes in as it is.
void add_json(AdminList& list, std::string_view key, const std::string& value) {
    list.json += ", " + json_string(key) + ": " + value;
}

// Builds the one object a command answers with. It takes the message from the last line given to
// say and the command's own members from list.json, so it has to run after the command has
// finished. The message is null when the command is done, even if something was said on the way.
std::string result_json(const AdminList& list, std::string_view command, AdminExit e, const AdminOutput& o) {
    const char* result = e == AdminExit::kDone ? "done" : e == AdminExit::kRefused ? "refused" : "failure";
    std::string out = "{\"format\": 1, \"command\": " + json_string(command) + ", \"result\": \"" + result +
                      "\", \"code\": " + std::to_string(static_cast<int>(e)) + ", \"message\": " +
                      (e == AdminExit::kDone || o.said.empty() ? std::string("null") : json_string(o.said)) +
                      ", \"list\": " + directory_json(list.dir);
    // The "changes" member appears for a change that is told or has details, and is left out
    // otherwise, so a reading command has none.
    if (list.change.told() || !list.change.details.empty()) {
        std::string changes = "{";
        // The text starts as "{" alone, so a size above 1 means a member is there already and a
        // comma is due. The rows below, and the groups and users in command_users, use the same
        // test on "[".
        for (const auto& [name, value] : list.change.details)
            changes += (changes.size() > 1 ? ", " : "") + json_string(name) + ": " + json_string(utf8(value));
        out += ", \"changes\": " + changes + "}";
    }
    if (!o.rows.empty()) {
        std::string rows = "[";
        for (const std::vector<std::string>& r : o.rows) {
            std::string row = "[";
            for (const std::string& part : r) row += (row.size() > 1 ? ", " : "") + json_string(part);
            rows += (rows.size() > 1 ? ", " : "") + row + "]";
        }
        out += ", \"would_change\": " + rows + "]";
    }
    return out + list.json + "}\n";
}

namespace {

// The wildcard part of a NAME argument and the directory it is bound to
// ("" for a bare name).
void split_pattern(std::string_view pattern, std::string& directory, std::string& name) {
    // Cuts after the last backslash or colon: "C:\DOC\*.TXT" gives "C:\DOC\" and "*.TXT", and
    // "D:*.TXT" gives "D:" and "*.TXT". The separator stays with the directory, so the directory
    // part is empty only when the pattern has no separator at all, which file_matches takes as
    // "any directory".
    size_t cut = pattern.find_last_of("\\:");
    if (cut == std::string_view::npos) {
        directory.clear();
        name = std::string(pattern);
        return;
    }
    directory = std::string(pattern.substr(0, cut + 1));
    name = std::string(pattern.substr(cut + 1));
}

}  // namespace

// The line is kept as well as printed: log_change and result_json take the reason for a refusal or
// failure from o.said. A second call replaces the first, so the line that explains the exit code
// has to be the last one said.
void say(const AdminOutput& o, const std::string& line) {
    o.said = line;
    std::fprintf(o.err, "qdadmin: %s\n", line.c_str());
}

// Writes at most one system log entry for a command, and none when the change is not told. It must
// come after the command's last say, since the reason for a refusal or failure is read from
// o.said. Refusals and failures are both logged as warnings.
void log_change(AdminList& list, AdminExit e, const AdminOutput& o) {
    if (!list.change.told()) return;
    if (e == AdminExit::kRefused) list.change.refused(o.said);
    else if (e != AdminExit::kDone) list.change.failed(o.said);
    dos::system_log("qdadmin", e == AdminExit::kDone ? dos::LogLevel::kNotice : dos::LogLevel::kWarning,
                    trail_text(list.change, dos::host_login(), list.run.own_user));
}

// The two statuses with words of their own are tested before the DOS range. A code above
// kStatusDosBase carries a DOS error, shown by its name or, where it has none, by its number;
// whatever is left is shown as a bare status number.
std::string status_text(Status status) {
    if (status == kStatusOk) return "done";
    if (status == kStatusAbandoned) return "given up after a disk error";
    if (status_code(status) > status_code(kStatusDosBase)) {
        std::string_view name = dos::error_name(dos_error_of(status));
        return name.empty() ? "DOS error " + std::to_string(dos_error_of(status)) : std::string(name);
    }
    return "error " + std::to_string(status_code(status));
}

// Prints one line for each kind of wait, however often the wait is reported. The flags are also
// evidence for later: file_failure reads waited_for_file to say whether a held file was waited for
// or refused at once.
void AdminDecisions::waiting(FrameState&, WaitKind kind, std::string_view text) {
    // A reference, so that setting it below marks the flag of this kind of wait and leaves the
    // other two alone.
    bool& said = kind == WaitKind::kSharedFile      ? waited_for_file
                 : kind == WaitKind::kIndexListBusy ? waited_for_list
                                                    : waited_for_held;
    if (said) return;
    said = true;
    std::string what;
    if (kind == WaitKind::kSharedFile) {
        // The busy text ends in the file's tag, "[qd13]".
        size_t tag = text.rfind('[');
        what = "another program holds a file of the index list";
        if (tag != std::string_view::npos) what += " (" + std::string(text.substr(tag)) + ")";
    } else if (kind == WaitKind::kIndexListBusy) {
        what = "the index list is being changed by another program";
    } else {
        what = "another program holds the index list (state letter m)";
    }
    // The limit counts hundredths of a second and is divided down to whole seconds for the
    // message: 3000 prints as 30, and 250 as 2.
    std::fprintf(err, "qdadmin: waiting: %s, for at most %u s (--wait, --no-wait)\n", what.c_str(), limit / 100);
}

bool AdminDecisions::pause(FrameState&, uint16_t hundredths, bool) {
    idle_for(hundredths);
    return false;
}

bool AdminDecisions::go_on_with_own_record(FrameState&, std::string_view, std::string_view, uint8_t, uint8_t) {
    // The record of a running utility that --take-over took is not asked
    // about again.
    if (running_utility_met && take_over) return true;
    // Noted whatever the answer is, because begin_change sees only a busy status afterwards and
    // needs this flag to explain that --yes would have let the run go on.
    own_record_met = true;
    return yes;
}

// Keeps the record's file and slot for the refusal text in begin_change. The answer depends on
// --take-over alone; --yes has no say in ending a utility that shows a sign of life.
bool AdminDecisions::take_over_running_utility(FrameState&, std::string_view activity_file, uint16_t slot) {
    running_utility_met = true;
    running_record = activity_file;
    running_slot = slot;
    return take_over;
}

// There is nobody to put a disk back or answer a prompt, so a drive that does not respond is given
// up at the first question.
bool AdminDecisions::retry_drive(FrameState&, std::string_view) {
    drive_given_up = true;
    return false;
}

// Must run before the list is used, since the file layer asks its questions through fs.decisions.
// That pointer leads into the same AdminList, so a list copied or moved afterwards would still
// point at the decisions of the old object.
void prepare_admin_list(AdminList& list, const AdminOutput& o, bool yes, bool take_over) {
    list.decisions.err = o.err;
    list.decisions.yes = yes;
    list.decisions.take_over = take_over;
    list.fs.decisions = &list.decisions;
    // Screen text the modules write through the DOS console is dropped, which keeps it out of the
    // command's own output.
    dos::set_console_output([](std::string_view) {});
}

namespace {

// The last part of a DOS path: the file's own name.
std::string name_part(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Before a step whose failure is told: no failed call and no file error yet.
void forget_failure(AdminList& list) {
    // file_failure looks at both of these to explain a stop. Without this call directly before the
    // step, a failure that an earlier step met and got over would be blamed for the new one.
    fl_clear_failure(list.fs);
    list.decisions.told_file.clear();
}

// Why a step that met a failed call (or, when none was met, a file whose
// bytes are not sound) stopped, and the exit code: a shared file held for
// the whole wait is a refusal, every other file error a failure.
AdminExit file_failure(AdminList& list, Status st, std::string_view unsound_file) {
    // Works from the most exact evidence to the least: a failed call first, then the file the step
    // told of, and last the file the caller expects to be at fault. It fills list.error and
    // returns the exit code, but prints nothing; saying the line is left to the caller.
    Result r = fl_last_failure(list.fs, st);
    if (r.is_ok()) {
        // No call failed: the file the step told of is there but not sound.
        const std::string& told = list.decisions.told_file;
        list.error = utf8(told.empty() ? std::string(unsound_file) : told) +
                     (list.decisions.told_kind == kFileNotSaved ? ": could not be written whole (disk full)"
                                                                : ": cannot be read (damaged)");
        return AdminExit::kFailure;
    }
    // A sharing violation means the file is there and another program has it, so trying again
    // later can succeed; that is why it is refused and not failed. Whether the text speaks of a
    // whole wait depends on the flag set in AdminDecisions::waiting.
    if (r.cause() == Cause::kSharingViolation) {
        list.error = list.decisions.waited_for_file
                         ? "the index list stayed busy: another program held " + utf8(name_part(r.file())) +
                               " for the whole wait"
                         : "the index list is busy: another program holds " + utf8(name_part(r.file()));
        return AdminExit::kRefused;
    }
    list.error = r.to_string();
    return AdminExit::kFailure;
}

}  // namespace

// Takes the directory in either form: one that looks like a DOS path is only converted to code
// page 437, any other is taken as a host path and mapped to a DOS one. On false, list.error holds
// the reason and list.ss is as it was.
bool open_admin_list(std::string_view given, AdminList& list) {
    std::string dos_dir;
    if (looks_like_dos(given)) {
        dos_dir = dos::utf8_to_cp437(given);
    } else {
        std::string why;
        if (!dos_directory_of(std::string(given), dos_dir, why)) {
            list.error = why;
            return false;
        }
    }
    list.dir = directory_form(dos_dir);
    dos::FindData fd;
    // Both the state file and the control record must be there before the directory counts as an
    // index list. The second is not looked for when the first is missing, so the extended error
    // read below belongs to the lookup that failed.
    if (!store::state_file_present(list.fs, list.dir) || dos::find_first(file_in(list.dir, kControlRecordName), 0, fd) != dos::kOk) {
        // A drive that did not answer (a file server cut off) is not a
        // directory without a list: the list may be whole behind it.
        if (dos::extended_error() == dos::kFailOnInt24)
            list.error = utf8(list.dir) + ": drive not ready (" + std::string(dos::error_name(dos::kFailOnInt24)) + ")";
        else
            list.error = "no index list in " + utf8(list.dir);
        return false;
    }
    store::set_current_path(list.ss, list.dir);
    list.ss.selected_path = list.dir;
    return true;
}

// Joins two files: the register gives each document's name and the offset of its directory, and
// the directory table gives the path and label for that offset. The result is in register order,
// and out is empty if a read fails.
AdminExit read_admin_files(AdminList& list, bool with_removed, std::vector<AdminFile>& out) {
    out.clear();
    store::ControlRecord cr;
    forget_failure(list);
    if (store::read_control_record(list.fs, list.dir, cr) != store::RecordResult::kOk)
        return file_failure(list, kStatusReported, named(list.dir, kControlRecordName));
    uint16_t count = store::cr_get(cr, store::Cw::fil_exist);
    std::vector<store::RegisterRecord> records;
    forget_failure(list);
    Status st = store::read_file_register(list.fs, list.dir, count, records);
    // Handled apart from the other errors because this status means the register ended before the
    // number of records the control record promised; file_failure would describe it only as
    // damaged in general.
    if (st == kStatusReported) {
        list.error = named(list.dir, kFileRegisterName) + ": damaged (holds fewer records than qd1.qdx counts)";
        return AdminExit::kFailure;
    }
    if (st != kStatusOk) return file_failure(list, st, named(list.dir, kFileRegisterName));
    std::map<uint16_t, store::DirectoryEntry> entries;
    std::string table;
    // An index without records needs no directory table, so a missing or unreadable table does not
    // stop a listing that would be empty anyway.
    if (count > 0) {
        forget_failure(list);
        st = store::read_directory_table(list.fs, list.dir, table);
        if (st != kStatusOk) return file_failure(list, st, named(list.dir, kDirectoryTableName));
        std::vector<store::DirectoryEntry> decoded;
        store::decode_directory_table(table, decoded);
        // Keyed by offset, since that is what a register record stores for its directory. If two
        // entries had the same offset, emplace would keep the first.
        for (auto& e : decoded) entries.emplace(e.offset, std::move(e));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const store::RegisterRecord& r = records[i];
        if (r.removed() && !with_removed) continue;
        AdminFile f;
        // The number is the record's place in the register, counted from 1, and not its place in
        // the output. With the second of three records removed and left out, the others are still
        // 1 and 3; remove_chosen hands these numbers to the removal.
        f.number = static_cast<uint16_t>(i + 1);
        f.removed = r.removed();
        f.name = r.removed() ? r.former_name : r.name;
        auto e = entries.find(r.directory);
        // A record whose offset matches no table entry is still listed, with directory and label
        // empty, so it stays visible instead of failing the whole command.
        if (e != entries.end()) {
            f.directory = e->second.path;
            f.label = e->second.label;
        }
        out.push_back(std::move(f));
    }
    return AdminExit::kDone;
}

// A pattern without a directory matches the name wherever the file lies. With one, both
// directories are compared by their path_key, so the typed spelling need not equal the stored one
// byte for byte.
bool file_matches(const AdminFile& file, std::string_view pattern) {
    std::string directory, name;
    split_pattern(pattern, directory, name);
    if (!dos::wildcard_match(name, file.name)) return false;
    if (directory.empty()) return true;
    return store::path_key(directory) == store::path_key(file.directory);
}

std::string files_as_text(const std::vector<AdminFile>& files, bool with_removed) {
    std::string out;
    for (const AdminFile& f : files) {
        // A control byte in a name shows as the screens show it; it never reaches the terminal.
        out += std::to_string(f.number) + '\t' + dos::cp437_to_terminal(f.name) + '\t' +
               dos::cp437_to_terminal(f.directory) + '\t' + dos::cp437_to_terminal(f.label);
        // The state column is there only when removed files were asked for; otherwise the listing
        // holds present files alone and every line has four columns.
        if (with_removed) out += f.removed ? "\tremoved" : "\tpresent";
        out += '\n';
    }
    return out;
}

std::string files_as_json(const std::vector<AdminFile>& files) {
    std::string out = "[";
    for (size_t i = 0; i < files.size(); ++i) {
        const AdminFile& f = files[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"number\": " + std::to_string(f.number) + ", \"name\": " + json_string(utf8(f.name)) +
               ", \"directory\": " + directory_json(f.directory) + ", \"label\": " +
               json_string(utf8(f.label)) + ", \"removed\": " + (f.removed ? "true" : "false") + "}";
    }
    // No files give "[]", while a filled array closes on a line of its own. The line end is
    // harmless when add_json places the array inside the result object, as JSON allows white space
    // there.
    out += files.empty() ? "]\n" : "\n]\n";
    return out;
}

// Reads without a ChangeRun, so it leaves no activity record and can run while the list is in a
// state that a change would not start in.
AdminExit command_list(AdminList& list, bool json, bool with_removed, const AdminOutput& o) {
    std::vector<AdminFile> files;
    AdminExit e = read_admin_files(list, with_removed, files);
    if (e != AdminExit::kDone) {
        say(o, list.error);
        return e;
    }
    if (json) {
        // In JSON form nothing is written here; the array waits in list.json until result_json
        // builds the whole object.
        add_json(list, "files", files_as_json(files));
        return AdminExit::kDone;
    }
    std::string text = files_as_text(files, with_removed);
    std::fwrite(text.data(), 1, text.size(), o.out);
    return AdminExit::kDone;
}

AdminExit command_users(AdminList& list, const AdminOutput& o) {
    store::UsersFile f;
    forget_failure(list);
    Status st = store::read_users_file(list.fs, list.dir, f);
    if (st != kStatusOk) {
        AdminExit e = file_failure(list, st, named(list.dir, kUsersFileName));
        say(o, list.error);
        return e;
    }
    if (o.json) {
        std::string users = "[";
        for (const store::UserEntry& u : f.users) {
            std::string groups = "[";
            // Group numbers count from 1 into f.groups, so number 1 is groups[0]. Zero names no
            // group, and a number past the end of the list is passed over rather than read out of
            // bounds; the text form below follows the same rule.
            for (uint8_t g : u.groups)
                if (g != 0 && g <= f.groups.size())
                    groups += (groups.size() > 1 ? ", " : "") + json_string(utf8(f.groups[g - 1]));
            users += std::string(users.size() > 1 ? ", " : "") + "{\"name\": " + json_string(utf8(u.name)) +
                     ", \"groups\": " + groups + "], \"administrator\": " +
                     (users::same_name(u.name, f.administrator) ? "true" : "false") + "}";
        }
        add_json(list, "users", users + "]");
        return AdminExit::kDone;
    }
    std::string text;
    for (const store::UserEntry& u : f.users) {
        text += dos::cp437_to_terminal(u.name);
        bool first = true;
        for (uint8_t g : u.groups) {
            if (g == 0 || g > f.groups.size()) continue;
            // A tab parts the name from its first group and commas part the groups after it.
            // "first" turns false only when a group is really written, so skipped numbers leave no
            // stray comma.
            text += first ? '\t' : ',';
            text += dos::cp437_to_terminal(f.groups[g - 1]);
            first = false;
        }
        // The mark follows the groups after a blank, or takes the tab itself when the user has
        // none: "USER1<tab>A,B (administrator)" against "USER1<tab>(administrator)".
        if (users::same_name(u.name, f.administrator)) text += first ? "\t(administrator)" : " (administrator)";
        text += '\n';
    }
    std::fwrite(text.data(), 1, text.size(), o.out);
    return AdminExit::kDone;
}

namespace {

// Why a start was refused, in the program's words.
std::string refusal_text(Status st, const AdminList& list) {
    // Words for the statuses of identify_user_at_start. refusal_or_file gives some of the same
    // codes other meanings: kStatusNotFound is a missing administrator here and an unknown user
    // there, so the two tables cannot be merged.
    switch (st) {
        case kStatusBusy: return "another program or workstation is working on the index list";
        case kStatusNotFound: return "the administrator is missing from the users of the index list";
        case kStatusGroupsRenewing: return "the users list of the index list is being replaced";
        case kStatusBadAdministrator:
            return "only the administrator may change the index list (you are " + utf8(list.run.own_user) + ")";
        case kStatusTakenOver: return "another workstation took over this user's activity record";
        default: return "refused (" + std::to_string(status_code(st)) + ")";
    }
}

// A state the change does not start in, in the program's words. Two state
// files name no single letter.
std::string changed_by_another(int state) {
    if (state == store::kStateUntrusted)
        return "the index list is being changed by another program (more than one state file)";
    if (state == store::kStateHeld)
        return "another program held the index list (state letter m) for the whole wait; try again later or "
               "give a longer --wait";
    return "the index list is being changed by another program (state letter " +
           std::string(1, store::letter_of_state(state)) + ")";
}

// A users-list status as the users editor reports it, in the program's words.
std::string refusal_or_file(Status st) {
    switch (st) {
        case kStatusBusy: return "the index list is being changed";
        case kStatusBadUser: return "not a valid user name";
        case kStatusUserExists: return "the user is there already";
        case kStatusNotFound: return "no such user";
        case kStatusGroupsRenewing: return "the users list is being replaced";
        case kStatusReported: return "the users list cannot be read";
        default: return status_text(st);
    }
}

}  // namespace

// Begins the change while the object is being built and says the reason if that fails. A command
// therefore returns begun() without saying anything more, and goes on only when it is kDone.
ChangeRun::ChangeRun(AdminList& list, const AdminOutput& o) : list_(list), o_(o), begun_(begin_change(list)) {
    if (begun_ != AdminExit::kDone) say(o, list.error);
}

// Ends the change on every way out of the command, early returns included. It does nothing if
// begin_change stopped before the run was registered.
ChangeRun::~ChangeRun() { end_change(list_); }

// Says the reason and passes the code through, so that a command can stop in one statement. The
// activity record is not touched here; the destructor sees to that when the command returns.
AdminExit ChangeRun::stop(AdminExit e, const std::string& why) {
    say(o_, why);
    return e;
}

// Takes the steps in a fixed order: identify and register the user, check the state letter, then
// read both copies of the control record into list.ss. Each refusal leaves its text in list.error.
// Once registered is set, a later stop still needs end_change, which the ChangeRun destructor
// calls.
AdminExit begin_change(AdminList& list) {
    forget_failure(list);
    Status st = users::identify_user_at_start(list.fs, list.ss, list.dir, list.run, users::platform_name_sources());
    if (st == kStatusReported) {
        // Without a failed call or a file told of, the step's bytes were not sound:
        // the control record's switches come first, then the users list.
        store::ControlRecord cr;
        // Read again only to learn which file to name: if the control record is sound, the fault
        // is put down to the users list.
        const bool record_sound = store::read_control_record(list.fs, list.dir, cr) == store::RecordResult::kOk;
        return file_failure(list, st, named(list.dir, record_sound ? kUsersFileName : kControlRecordName));
    }
    // The status is the same for several causes, so the flags noted by AdminDecisions tell them
    // apart. The running utility is tested first because its case needs --take-over, and the
    // advice below to give --yes would not help there.
    if (st == kStatusBusy && list.decisions.running_utility_met && !list.decisions.take_over) {
        list.error = "qdutil of " + utf8(list.run.own_user) + " is running on this index list (its record, slot " +
                     std::to_string(list.decisions.running_slot) + " of " + utf8(list.decisions.running_record) +
                     ", shows a sign of life); leave it first, or give --take-over to end it at its next operation "
                     "as a second workstation does (--yes does not)";
        return AdminExit::kRefused;
    }
    if (st == kStatusBusy && list.decisions.own_record_met && !list.decisions.yes) {
        list.error = "the activity record of " + utf8(list.run.own_user) +
                     " is there without a sign of life: a run of this user ended without clearing it, or a "
                     "qdutil of this user runs on a workstation that shows none; give --yes to go on (such a "
                     "qdutil then ends at its next menu key)";
        return AdminExit::kRefused;
    }
    if (st != kStatusOk) {
        list.error = refusal_text(st, list);
        return AdminExit::kRefused;
    }
    // Set at once, before the state is looked at, so that the refusals below also have their
    // activity record ended.
    list.registered = true;
    int state = 0;
    std::string message;
    Status queried = store::query_state(list.fs, list.ss, list.dir, state, message);
    // Kept even if the start is refused below; complete_interrupted relies on this value to see
    // whether a removal stopped halfway.
    list.ss.state = state;
    if (queried == store::kStateFileMissing) {
        list.error = "no index list in " + utf8(list.dir) + " (its state file qd7?.qdx is gone)";
        return AdminExit::kFailure;
    }
    if (queried == store::kStateSwitching) {
        list.error = "the index list is being changed by another program (it is switching the state letter); "
                     "try again";
        return AdminExit::kRefused;
    }
    // Accepted does not mean free: the state of a stopped removal can pass here, and
    // complete_interrupted then deals with it. A command that needs the list free has to call that
    // function as well.
    if (!store::accepted_at_start(state)) {
        list.error = changed_by_another(state);
        return AdminExit::kRefused;
    }
    forget_failure(list);
    if (store::read_both_copies(list.fs, list.ss) != store::RecordResult::kOk) {
        AdminExit e = file_failure(list, kStatusReported, named(list.dir, kControlRecordName));
        // With no failed call to report, the general text from file_failure is replaced by one
        // that states the length a whole control record must have.
        if (e == AdminExit::kFailure && fl_last_failure(list.fs, kStatusReported).is_ok())
            list.error = named(list.dir, kControlRecordName) + ": damaged (shorter than its 200 bytes)";
        return e;
    }
    return AdminExit::kDone;
}

// The flag makes a second call, or a call after a start that never registered, do nothing. It is
// cleared only after the activity has been written.
void end_change(AdminList& list) {
    if (!list.registered) return;
    users::register_run_activity(list.fs, list.ss, list.run, 'x', false);
    list.registered = false;
}

namespace {

// The present files that match any of the patterns, by ascending number.
AdminExit matching_files(AdminList& list, const std::vector<std::string>& patterns, std::vector<AdminFile>& chosen) {
    std::vector<AdminFile> files;
    // Removed files are left out, so a pattern cannot choose a document that is gone from the
    // index already.
    AdminExit e = read_admin_files(list, false, files);
    if (e != AdminExit::kDone) return e;
    chosen.clear();
    for (const AdminFile& f : files) {
        for (const std::string& p : patterns) {
            if (file_matches(f, p)) {
                chosen.push_back(f);
                // A file that fits several patterns is taken once. Without the break, "*.TXT A*.*"
                // would put A.TXT in twice, and its number would be handed to the removal twice.
                break;
            }
        }
    }
    return AdminExit::kDone;
}

// A removal that stopped, in one line by the phase it stopped in: before its
// letter left a nothing of the group was removed; at y or v the group is
// completed by the next start or qdadmin recover; another run's removal or
// change is a refusal.
std::string removal_failure(const store::Removal& removal, size_t done, size_t total, AdminExit& e) {
    const std::string so_far = std::to_string(done) + " of " + std::to_string(total) + " files removed";
    const Result& why = removal.failure();
    switch (removal.stopped_in()) {
    case store::RemovalPhase::kRefused:
    case store::RemovalPhase::kUnderWay:
        e = AdminExit::kRefused;
        return "the index list is being changed by another program; " + so_far;
    case store::RemovalPhase::kBefore:
        e = AdminExit::kFailure;
        return why.to_string() + "; nothing of the group under way was removed; " + so_far;
    default:
        e = AdminExit::kFailure;
        return why.to_string() + "; " + so_far +
               "; the group under way is completed by the next start or qdadmin recover";
    }
}

}  // namespace

// Needs the state that begin_change stored in list.ss. It finishes a removal that stopped midway,
// then insists that the list is free. "completed" can be true even when the result is a refusal,
// if the letter is still not free afterwards.
AdminExit complete_interrupted(AdminList& list, bool& completed) {
    completed = false;
    if (store::removal_stopped(list.ss.state)) {
        bool under_way = false;
        Result why;
        store::RemovalPhase phase = store::RemovalPhase::kNone;
        Status st = store::recover_removal(list.fs, list.ss, list.ss.state, &under_way, &why, &phase);
        // Tested before the status, because a removal that another run is still working on is no
        // failure: it is refused, and that run is left to finish.
        if (under_way) {
            list.error = "the index list is busy: another run's removal is under way (it holds " +
                         utf8(file_in(list.dir, kRemovalListName)) + ")";
            return AdminExit::kRefused;
        }
        if (st != kStatusOk) {
            list.error = "the interrupted removal could not be completed: " + why.to_string() +
                         "; it is completed by the next start or qdadmin recover";
            return AdminExit::kFailure;
        }
        completed = true;
        int state = 0;
        std::string message;
        // Recovery changes the state letter, so the value from begin_change is out of date and the
        // test for a free list below would refuse on it.
        store::query_state(list.fs, list.ss, list.dir, state, message);
        list.ss.state = state;
    }
    if (list.ss.state != store::kStateFree) {
        list.error = changed_by_another(list.ss.state);
        return AdminExit::kRefused;
    }
    return AdminExit::kDone;
}

AdminExit remove_chosen(AdminList& list, const std::vector<AdminFile>& chosen, const AdminOutput& o, size_t& done) {
    std::vector<std::string> paths;
    for (const AdminFile& f : chosen) paths.push_back(file_in(f.directory, f.name));
    // Count and names go into the trail before the first group starts, so a stopped run still
    // shows what was asked for; "removed" is added on a stop to show how far it came.
    list.change.add_count("files", chosen.size());
    list.change.add_names("names", paths);
    // Groups of at most 64, each a whole removal of its own: a stop leaves
    // whole groups removed, and the group under way is completed by the next
    // start.
    done = 0;
    // With 150 files chosen and 64 to a group, the rounds begin at 0, 64 and 128 and take 64, 64
    // and 22 files.
    for (size_t first = 0; first < chosen.size(); first += store::kRemovalMax) {
        size_t n = std::min(store::kRemovalMax, chosen.size() - first);
        std::vector<uint16_t> group;
        for (size_t i = first; i < first + n; ++i) group.push_back(chosen[i].number);
        store::Removal removal(list.fs, list.ss, false);
        Status st = removal.begin(group);
        // The three steps run strictly in turn, and the first that fails keeps the rest from
        // running. The Removal object remembers the phase it stopped in, which removal_failure
        // needs, so it has to outlive the chain.
        if (st == kStatusOk) st = removal.mark();
        if (st == kStatusOk) st = removal.finish();
        if (st != kStatusOk) {
            list.change.add_count("removed", done);
            // The progress line has no line end of its own; this one closes it so that the error
            // starts on a fresh line.
            if (o.progress) std::fputc('\n', o.err);
            AdminExit stopped = AdminExit::kFailure;
            list.error = removal_failure(removal, done, chosen.size(), stopped);
            return stopped;
        }
        // Counted only after finish has succeeded, so "done" covers whole groups and never the one
        // under way.
        done += n;
        if (o.progress) std::fprintf(o.err, "\rqdadmin: %zu of %zu files removed", done, chosen.size());
    }
    if (o.progress) std::fputc('\n', o.err);
    return AdminExit::kDone;
}

AdminExit command_remove(AdminList& list, const std::vector<std::string>& patterns, bool dry_run,
                         const AdminOutput& o) {
    std::vector<AdminFile> chosen;
    // A dry run reads only: it registers no activity, completes no interrupted removal and goes
    // through no state check. What it shows is the list as it stands at that moment, and the real
    // run chooses its files anew.
    if (dry_run) {
        AdminExit e = matching_files(list, patterns, chosen);
        if (e != AdminExit::kDone) {
            say(o, list.error);
            return e;
        }
        if (chosen.empty()) {
            say(o, "no file of the index matches");
            return AdminExit::kRefused;
        }
        add_json(list, "dry_run", "true");
        add_json(list, "files", files_as_json(chosen));
        std::string text = files_as_text(chosen, false);
        std::fwrite(text.data(), 1, text.size(), o.out);
        return AdminExit::kDone;
    }
    // Stays alive to the end of the function, so the list remains registered to this run while
    // files are matched, removed and printed.
    ChangeRun run(list, o);
    AdminExit e = run.begun();
    if (e != AdminExit::kDone) return e;
    bool completed = false;
    e = complete_interrupted(list, completed);
    // What matches is read once the list is this run's to change.
    if (e == AdminExit::kDone) e = matching_files(list, patterns, chosen);
    if (e == AdminExit::kDone && chosen.empty()) {
        list.error = "no file of the index matches";
        e = AdminExit::kRefused;
    }
    if (e != AdminExit::kDone) return run.stop(e, list.error);
    size_t done = 0;
    e = remove_chosen(list, chosen, o, done);
    if (e != AdminExit::kDone) return run.stop(e, list.error);
    add_json(list, "dry_run", "false");
    add_json(list, "files", files_as_json(chosen));
    // Printed after every group has succeeded, from the entries read before the removal, so names
    // and directories are still those of the present files.
    std::string text = files_as_text(chosen, false);
    std::fwrite(text.data(), 1, text.size(), o.out);
    return AdminExit::kDone;
}

AdminExit command_recover(AdminList& list, const AdminOutput& o) {
    ChangeRun run(list, o);
    if (run.begun() != AdminExit::kDone) return run.begun();
    bool completed = false;
    AdminExit e = complete_interrupted(list, completed);
    if (e != AdminExit::kDone) return run.stop(e, list.error);
    // Finding nothing to complete is a success too; the trail, the JSON member and the printed
    // line tell the two outcomes apart.
    list.change.add("completed", completed ? "yes" : "no");
    add_json(list, "completed", completed ? "true" : "false");
    std::fputs(completed ? "an interrupted removal was completed\n" : "nothing to complete\n", o.out);
    return AdminExit::kDone;
}

const store::DirectoryEntry* labelled_entry(const std::vector<store::DirectoryEntry>& entries,
                                            std::string_view directory) {
    // Menu A offers the entries that carry a label, the last one first.
    const store::DirectoryEntry* found = nullptr;
    const std::string key = store::path_key(directory);
    for (const store::DirectoryEntry& d : entries)
        if (!d.label.empty() && store::path_key(d.path) == key) found = &d;
    return found;
}

AdminExit command_label(AdminList& list, std::string_view directory, std::string_view label, const AdminOutput& o) {
    // Details are added before the change begins, so that a start that is refused is still logged
    // with the directory and label asked for.
    list.change.add("directory", directory);
    list.change.add("label", label);
    ChangeRun run(list, o);
    if (run.begun() != AdminExit::kDone) return run.begun();
    std::string table;
    forget_failure(list);
    Status st = store::read_directory_table(list.fs, list.dir, table);
    if (st != kStatusOk) {
        AdminExit e = file_failure(list, st, named(list.dir, kDirectoryTableName));
        return run.stop(e, list.error);
    }
    std::vector<store::DirectoryEntry> entries;
    store::decode_directory_table(table, entries);
    const store::DirectoryEntry* found = labelled_entry(entries, directory);
    if (found == nullptr) {
        return run.stop(AdminExit::kRefused, "the directory table of the index list has no entry for " + utf8(directory));
    }
    // An empty label is written as a run of blanks and not as nothing, since labelled_entry passes
    // over entries whose label is empty.
    std::string text = label.empty() ? std::string(maintenance::kEmptyLabelBlanks, ' ') : std::string(label);
    uint16_t new_offset = 0;
    forget_failure(list);
    // The entry is named by its present offset and path, and the control record value comes from
    // the working copy that begin_change read; without a begun change that copy would not be
    // filled.
    st = maintenance::replace_entry(list.fs, list.dir, store::cr_get(list.ss.working, store::Cw::fodxtrec),
                                    found->offset, found->path, text, new_offset);
    if (st != kStatusOk) {
        AdminExit e = file_failure(list, st, named(list.dir, kDirectoryTableName));
        return run.stop(e, list.error + "; the label was not changed");
    }
    maintenance::refresh_selected_time_stamps(list.fs, list.ss);
    return AdminExit::kDone;
}

AdminExit command_user(AdminList& list, bool add, std::string_view name, const AdminOutput& o) {
    list.change.add("name", name);
    // Refused before anything is registered, as the editor is not offered.
    store::Switches switches;
    // Only the switches are needed to decide this, so the control record is read without
    // registering and a list outside network mode is turned down with no trace in its activity
    // files.
    if (store::peek_switches(list.fs, list.dir, switches) != store::RecordResult::kOk) {
        say(o, named(list.dir, kControlRecordName) + ": cannot be read");
        return AdminExit::kFailure;
    }
    if (!switches.network_mode) {
        say(o, "the users of an index list are kept in network mode only");
        return AdminExit::kRefused;
    }
    ChangeRun run(list, o);
    if (run.begun() != AdminExit::kDone) return run.begun();
    std::string program_dir;
    // Also fills program_dir, which the refusal names and the register of index lists is read from
    // below, so this call has to come first.
    if (!store::is_main_index_list(list.fs, list.dir, program_dir)) {
        return run.stop(AdminExit::kRefused, "users are added and deleted in the main index list only (" + utf8(program_dir) + ")");
    }
    std::vector<std::string> lists;
    if (users::read_index_list_register(list.fs, program_dir, lists) != kStatusOk) {
        return run.stop(AdminExit::kFailure, named(program_dir, kIndexRegisterName) + ": cannot be read or names no index list");
    }
    list.change.add_count("lists", lists.size());
    Status st = kStatusOk;
    if (add) {
        // Adding stops at the first list that fails and reports which one and how many were done
        // before it; the lists already done keep the user. Deleting gives back a single status, so
        // its message can name no list.
        users::AddEverywhere r = users::add_user_everywhere(list.fs, list.ss, lists, name);
        st = r.status;
        if (st != kStatusOk)
            say(o, "adding " + utf8(name) + " stopped at " + utf8(r.failed_list) + " (" + std::to_string(r.completed) +
                       " of " + std::to_string(lists.size()) + " lists done): " + refusal_or_file(st));
    } else {
        st = users::delete_user_everywhere(list.fs, list.ss, lists, name);
        if (st != kStatusOk) say(o, "deleting " + utf8(name) + " failed in a list: " + refusal_or_file(st));
    }
    if (st == kStatusOk) return AdminExit::kDone;
    // File trouble counts as a failure. Other statuses, such as an invalid name or a user who
    // exists already, are answers to the request and count as refusals.
    return is_dos_status(st) || st == kStatusReported ? AdminExit::kFailure : AdminExit::kRefused;
}

AdminExit move_docs_directories(AdminList& list, std::string_view source_typed, std::string_view target_typed,
                                std::string& source, std::string& target, const AdminOutput& o) {
    // Both paths are resolved before either is judged, so source and target hold their resolved
    // form for the messages here and for the caller, which goes on working with them.
    int source_code = maintenance::resolve_directory_input(list.fs, source_typed, source);
    int target_code = maintenance::resolve_directory_input(list.fs, target_typed, target);
    if (source_code != maintenance::kDirExisting) {
        say(o, utf8(source) + ": not a directory that can be moved");
        return AdminExit::kRefused;
    }
    // Moving such a directory would carry the index list's own files away with the documents, so
    // this is settled before anything is created.
    if (maintenance::holds_index_list(list.fs, list.ss, source)) {
        say(o, utf8(source) + ": holds the index list's own files (it is the index list's directory, the program "
                              "directory or one above them); it is not moved");
        return AdminExit::kRefused;
    }
    // The target must not exist yet. The comparison is made on the resolved paths, so two
    // spellings that resolve alike count as the same directory.
    if (source == target || target_code != maintenance::kDirNew) {
        say(o, utf8(target) + ": the target must be a new directory");
        return AdminExit::kRefused;
    }
    return AdminExit::kDone;
}

AdminExit command_move_docs(AdminList& list, std::string_view source_typed, std::string_view target_typed,
                            const AdminOutput& o) {
    list.change.add("from", source_typed);
    list.change.add("to", target_typed);
    ChangeRun run(list, o);
    if (run.begun() != AdminExit::kDone) return run.begun();
    std::string source, target;
    AdminExit result = move_docs_directories(list, source_typed, target_typed, source, target, o);
    if (result == AdminExit::kDone) {
        // The target is made from its name without a closing backslash, while the move below gets
        // both paths with one.
        target = qd::without_backslash(target);
        // Clears the failures met while the directories were resolved, so that what
        // fl_last_failure gives after the next call comes from making the target.
        fl_clear_failure(list.fs);
        maintenance::DocumentMove made = maintenance::make_document_target(list.fs, source, target);
        // The free-space test counts the source's files; a source the host
        // does not let this user read has none to count: that is the host's
        // refusal, not a full drive.
        const Result unread = fl_last_failure(list.fs, kStatusReported);
        if (made == maintenance::DocumentMove::kCannotCreate) {
            say(o, utf8(target) + ": the directory cannot be made");
            result = AdminExit::kFailure;
        } else if (made == maintenance::DocumentMove::kNoSpace && unread.cause() == Cause::kHostRefused) {
            say(o, unread.to_string() + "; nothing was moved");
            result = AdminExit::kFailure;
        } else if (made == maintenance::DocumentMove::kNoSpace) {
            say(o, utf8(target) + ": not enough space on its drive for the files of " + utf8(source));
            result = AdminExit::kRefused;
        } else {
            source = qd::with_backslash(source);
            target = qd::with_backslash(target);
            maintenance::DocumentMove moved = maintenance::move_documents(list.fs, list.ss, source, target);
            // The two bad outcomes differ in what the index says: here it still points at the
            // source, while with kSourceKept the documents have moved and only the emptied
            // directory is left over. Both end as failures.
            if (moved == maintenance::DocumentMove::kNotMovable) {
                say(o, utf8(source) + "*.*: not every file could be moved; the index still points at " + utf8(source));
                result = AdminExit::kFailure;
            } else if (moved == maintenance::DocumentMove::kSourceKept) {
                say(o, utf8(qd::without_backslash(source)) + ": moved, but the directory could not be removed");
                result = AdminExit::kFailure;
            }
        }
    }
    return result;
}

AdminExit command_drive(AdminList& list, char letter, const AdminOutput& o) {
    ChangeRun run(list, o);
    if (run.begun() != AdminExit::kDone) return run.begun();
    list.change.add("drive", std::string(1, letter));
    maintenance::DriveChange r = maintenance::change_documents_drive(list.fs, list.ss, list.dir, letter);
    // Added before the results are judged, so the trail shows how many lists were concerned even
    // when the command fails.
    list.change.add_count("lists", r.lists);
    if (!r.register_read) {
        say(o, named(list.dir, kIndexRegisterName) + ": cannot be read");
        return AdminExit::kFailure;
    }
    // One table that could not be rewritten is enough for a failure, although the others have been
    // changed by then; the message gives both numbers so the extent is known.
    if (r.failed > 0) {
        say(o, std::to_string(r.failed) + " of " + std::to_string(r.lists) +
                   " directory tables could not be rewritten (qd4.qdx)");
        return AdminExit::kFailure;
    }
    return AdminExit::kDone;
}

}  // namespace qd::tools
