// qdadmin: the index list's maintenance from a shell. Each command goes
// through the same modules as the menu operation of qdutil it stands for and
// keeps its promises (the removal protocol, the busy waits, the activity
// record, the administrator check); only the screen is missing. Results go to
// standard output, messages in English to the error output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/change.h"
#include "core/decisions.h"
#include "core/frame_state.h"
#include "store/store_state.h"
#include "users/identify.h"

namespace qd::store {
struct DirectoryEntry;
}

namespace qd::tools {

// The program's exit codes, those of qdsetup and qdcheck.
enum class AdminExit : int {
    kDone = 0,
    kRefused = 1,   // busy, not the administrator, nothing matched
    kUsage = 2,
    kFailure = 3,   // a file error: the message names the file
};

// One record of the file register as the list command shows it.
struct AdminFile {
    uint16_t number = 0;        // the file number, from 1
    std::string name;           // code page 437
    std::string directory;      // the directory table's path, "" when the entry is missing
    std::string label;
    bool removed = false;
};

// What qdadmin decides where qdutil would ask: it shows no question and reads
// no key. A wait is said once on the error output and then waited out; the
// question about the user's own activity record is answered by --yes alone;
// a drive that is not ready is given up.
class AdminDecisions final : public Decisions {
public:
    void waiting(FrameState& fs, WaitKind kind, std::string_view text) override;
    bool pause(FrameState& fs, uint16_t hundredths, bool key_gives_up) override;
    void wait_over(FrameState&) override {}
    // Every wait, state m's too, under the one bound of --wait / --no-wait.
    uint32_t wait_limit(WaitKind) const override { return limit; }
    void failed_call(FrameState&) override {}
    // The utility's German texts: qdadmin says what happened from the results.
    // Of a file error it keeps the file and its kind, for a step that failed
    // without a failed call (a file too short or not sound).
    void tell_message(FrameState&, std::string_view) override {}
    void tell_file_error(FrameState&, int kind, std::string_view file, bool) override {
        told_kind = kind;
        told_file = std::string(file);
    }
    void tell_progress(FrameState&, std::string_view) override {}
    bool go_on_with_own_record(FrameState& fs, std::string_view said, std::string_view question, uint8_t yes_low,
                               uint8_t yes_high) override;
    bool retry_drive(FrameState& fs, std::string_view prompt) override;
    bool take_over_running_utility(FrameState& fs, std::string_view activity_file, uint16_t slot) override;

    std::FILE* err = stderr;
    bool yes = false;               // --yes: go on over this user's own activity record
    uint32_t limit = kStandardWaitLimit;  // hundredths: --wait SECONDS, 0 for --no-wait
    bool waited_for_file = false;   // a shared file's wait was met (and said)
    bool waited_for_list = false;   // the wait for a list being changed was met (and said)
    bool waited_for_held = false;   // the wait for a list in state m was met (and said)
    bool own_record_met = false;    // the question about the own record came up
    // --take-over: a running qdutil of this user (its record shows a sign of
    // life) is taken over as a second workstation does: it ends at its next
    // operation. --yes never does that.
    bool take_over = false;
    bool running_utility_met = false;
    std::string running_record;     // the activity file whose record was alive (code page 437)
    uint16_t running_slot = 0;
    bool drive_given_up = false;
    int told_kind = 0;
    std::string told_file;          // the file of the last file error told ("" none)
};

// An index list opened for the commands: where it is and the run's state.
struct AdminList {
    std::string dir;            // DOS directory form, trailing '\'
    FrameState fs;
    store::StoreState ss;
    users::UserRun run;
    AdminDecisions decisions;
    bool registered = false;    // the activity record says `u` for this run
    std::string error;          // the last failure, in English
    Change change;              // what a changing command did, for the trail
    std::string json;           // --json: the command's own fields, each ", \"key\": value"
};


// Where the commands say what they do: results and messages.
struct AdminOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;      // a progress line on `err` (a terminal)
    mutable std::string said;   // the last message said on `err` (the trail's reason)
    bool json = false;          // --json: one object on `out` at the end instead of lines
    // --json: a dry run's lines, each its parts, for "would_change".
    mutable std::vector<std::vector<std::string>> rows;
};

// Says `line` on the error output, prefixed with the program's name.
void say(const AdminOutput& o, const std::string& line);

// A changing command's line in the system log (tag qdadmin): `list.change`
// as the command filled it in, its result by the exit code and, where it
// did not succeed, the last message said as the reason.
void log_change(AdminList& list, AdminExit e, const AdminOutput& o);

// Sets `list` up for the commands: its decisions are qdadmin's (`yes` from
// --yes), and the modules' own console lines, the utility's German texts for
// its screen, are not shown: this program says what happened in its own
// words, from the results.
void prepare_admin_list(AdminList& list, const AdminOutput& o, bool yes, bool take_over = false);

// LIST as the user gave it: a DOS path (a drive or a backslash in it) or a
// host directory. Fills `list.dir`; false with `list.error` when there is no
// index list there.
bool open_admin_list(std::string_view given, AdminList& list);

// The records 1..fil_exist of the register, with their directory and label.
// Removed records only with `with_removed`.
AdminExit read_admin_files(AdminList& list, bool with_removed, std::vector<AdminFile>& out);

// Whether a register file matches a NAME argument (code page 437, as
// name_argument gives it): a file name with DOS wildcards, or a DOS path
// whose last part may hold them.
bool file_matches(const AdminFile& file, std::string_view pattern);

// The output forms of the list command (UTF-8).
std::string files_as_text(const std::vector<AdminFile>& files, bool with_removed);
std::string files_as_json(const std::vector<AdminFile>& files);

// --json: a JSON string of a UTF-8 text; a DOS directory as an object of
// its DOS path and the host path the drive map gives it (null: none); a
// field of the command's own added to the list's object.
std::string json_string(std::string_view utf8);
std::string directory_json(std::string_view dos_dir);
void add_json(AdminList& list, std::string_view key, const std::string& value);
// The one object of a command under --json (format 1): the command, the
// result ("done", "refused", "failure") with its exit code and the last
// message, the list as directory_json gives it, the changes named as the
// trail names them, and the command's own fields.
std::string result_json(const AdminList& list, std::string_view command, AdminExit e, const AdminOutput& o);

// The start of a changing command, as qdutil's start: the user's name, the
// administrator check in network mode, the wait while the list is changed,
// activity `u` with the check for other users. kDone, or why not.
AdminExit begin_change(AdminList& list);
// The activity record back to idle (`x`).
void end_change(AdminList& list);

// One changing command's run: begun as qdutil's start (its refusal said on
// the error output), and the activity record back to idle however the
// command ends.
class ChangeRun {
public:
    ChangeRun(AdminList& list, const AdminOutput& o);
    ~ChangeRun();
    ChangeRun(const ChangeRun&) = delete;
    ChangeRun& operator=(const ChangeRun&) = delete;
    AdminExit begun() const { return begun_; }
    // Says `why` on the error output and gives `e`, for a command that stops.
    AdminExit stop(AdminExit e, const std::string& why);

private:
    AdminList& list_;
    const AdminOutput& o_;
    AdminExit begun_;
};

// A removal or a users-list change that a stop interrupted is completed, as
// qdutil's start completes it (`completed` says whether there was one); kDone
// when the letter is a afterwards, otherwise why not in `list.error`. For a
// change begun.
AdminExit complete_interrupted(AdminList& list, bool& completed);
// Removes `chosen` from the index as menu R does, in groups of at most 64,
// each a whole removal of its own (`done` counts the files of the whole
// groups); on a stop `list.error` says where it stopped. For a change begun.
AdminExit remove_chosen(AdminList& list, const std::vector<AdminFile>& chosen, const AdminOutput& o, size_t& done);

// The commands. Each returns its exit code and has said why on `o.err`.
AdminExit command_list(AdminList& list, bool json, bool with_removed, const AdminOutput& o);
AdminExit command_users(AdminList& list, const AdminOutput& o);
AdminExit command_remove(AdminList& list, const std::vector<std::string>& patterns, bool dry_run,
                         const AdminOutput& o);
// Completes an interrupted removal (and, through the start's own steps, an
// interrupted users-list change) now.
AdminExit command_recover(AdminList& list, const AdminOutput& o);
// Menu T's move of a document directory FROM into the new directory TO (both
// as field_directory_argument gives them).
AdminExit command_move_docs(AdminList& list, std::string_view from, std::string_view to, const AdminOutput& o);
// Menu T's drive change: the capital `letter` into every index list of the
// register in the list's directory.
AdminExit command_drive(AdminList& list, char letter, const AdminOutput& o);
// DIRECTORY and LABEL in code page 437, as their argument checks give them.
AdminExit command_label(AdminList& list, std::string_view directory, std::string_view label, const AdminOutput& o);
// `add` true: NAME joins every index list of the register (and its all-users
// group); false: NAME leaves every one.
AdminExit command_user(AdminList& list, bool add, std::string_view name, const AdminOutput& o);

// The machine's settings, each with its value and where it came from (the
// default, the system file, the user's file, the environment), then the two
// files; a malformed line or value is said on the error output.
AdminExit command_settings(const AdminOutput& o);

// Brings a list in network mode into the host group GROUP: its directory and
// its program directory, and the suite's files in them, become the group's,
// writable by it where the workstations change them, the directories
// set-group-ID (tools/group_share.h). Modes and group change, nothing else.
// With `dry_run` each path, the group and the bits it would get, and nothing changed.
AdminExit command_share(AdminList& list, const std::string& group, const AdminOutput& o, bool dry_run = false);

// The entry of the directory table that label changes for DIRECTORY: of
// those that carry a label, the last (menu A offers it first); null: none.
const store::DirectoryEntry* labelled_entry(const std::vector<store::DirectoryEntry>& entries,
                                            std::string_view directory);
// move-docs' FROM and TO resolved as menu T's fields take them and checked:
// an existing directory that holds none of the list's own files, and a new
// one. kDone, or the refusal said.
AdminExit move_docs_directories(AdminList& list, std::string_view from, std::string_view to, std::string& source,
                                std::string& target, const AdminOutput& o);

// The dry runs (--dry-run): what the command would change, on standard
// output, one line a change with its parts apart by tabs, read through the
// same modules and checked as the command checks; nothing is written and no
// activity is registered. label: DIRECTORY, the old label, the new one;
// move-docs: "file" with the file's path and its new one, then "entry" with
// each table entry and its new path; drive: the list, the entry's path and
// its new one; user: each list of the register and "add"/"delete" with the
// name; recover: what an interrupted change would be completed with.
AdminExit dry_run_label(AdminList& list, std::string_view directory, std::string_view label, const AdminOutput& o);
AdminExit dry_run_move_docs(AdminList& list, std::string_view from, std::string_view to, const AdminOutput& o);
AdminExit dry_run_drive(AdminList& list, char letter, const AdminOutput& o);
AdminExit dry_run_user(AdminList& list, bool add, std::string_view name, const AdminOutput& o);
AdminExit dry_run_recover(AdminList& list, const AdminOutput& o);

// The English text of a file-layer status (100 + DOS error, 101 given up).
std::string status_text(Status status);

}  // namespace qd::tools
