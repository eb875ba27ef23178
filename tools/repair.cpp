#include "tools/repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/change.h"
#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "maintenance/directory_input.h"
#include "maintenance/document_move.h"
#include "maintenance/free_space.h"
#include "maintenance/move_index_list.h"
#include "platform/dos.h"
#include "platform/host_login.h"
#include "platform/system_log.h"
#include "store/file_set.h"
#include "store/locate.h"
#include "store/state_letter.h"
#include "tools/admin.h"
#include "tools/check_context.h"

namespace qd::tools {

namespace fsys = std::filesystem;

namespace {

std::string utf8(std::string_view cp437) { return dos::cp437_to_utf8(cp437); }

// The files of a directory (no subdirectories), as DOS names them.
std::vector<std::string> files_of(const std::string& dir) {
    std::vector<std::string> names;
    dos::FindData fd;
    for (uint16_t e = dos::find_first(dir + "*.*", dos::kAttrHidden | dos::kAttrSystem, fd); e == dos::kOk;
         e = dos::find_next(fd))
        names.push_back(fd.name);
    return names;
}

bool has_subdirectory(const std::string& dir) {
    dos::FindData fd;
    for (uint16_t e = dos::find_first(dir + "*.*", dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem, fd);
         e == dos::kOk; e = dos::find_next(fd))
        if ((fd.attributes & dos::kAttrDirectory) && fd.name != "." && fd.name != "..") return true;
    return false;
}

bool exists(const std::string& dos_path) {
    dos::FindData fd;
    return dos::find_first(dos_path, dos::kAttrHidden | dos::kAttrSystem, fd) == dos::kOk;
}

std::vector<std::string> state_files_of(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& n : files_of(dir))
        if (store::is_state_file_name(n)) names.push_back(n);
    return names;
}

// A move of the index list that its record says was stopped, and what the
// repair does with it.
struct MoveSituation {
    enum class Decision { kNone, kComplete, kTakeBack, kLeave };
    Decision decision = Decision::kNone;
    maintenance::MoveRecord record;
    std::string target;                   // the record's target, lower case, with its '\'
    bool target_there = false;
    bool take_back_copies = false;        // the copies made in the target go too
    std::string why;                      // what the step says; for kLeave, what a person should do
    std::vector<std::string> files;       // what the step changes (DOS paths)
};

// What the plan knows of the list before it changes anything.
struct Situation {
    std::string dir, aside;
    std::vector<std::string> aside_files;
    bool aside_there = false, new_list_whole = false;
    int state = store::kStateUntrusted;   // as it will be once qdsetup.old\ is dealt with
    std::vector<uint16_t> missing;        // records of missing documents
    MoveSituation move;
};

// The bytes of a DOS file, read whole; empty when it cannot be read.
std::string whole_file(const std::string& dos_path) {
    std::string bytes;
    dos::Handle h = 0;
    if (dos::open_file(dos_path, dos::kRead | dos::kDenyNone, h) != dos::kOk) return bytes;
    char buffer[4096];
    uint16_t got = 0;
    while (dos::read_file(h, buffer, sizeof buffer, got) == dos::kOk && got > 0) bytes.append(buffer, got);
    dos::close_file(h);
    return bytes;
}

bool is_root(std::string_view dir) { return dir.size() == 3 && dir[1] == ':'; }

// The parent of a directory (in directory form), "" for a root.
std::string parent_of(const std::string& dir) {
    std::string d = without_backslash(dir);
    size_t cut = d.find_last_of('\\');
    if (cut == std::string::npos || is_root(dir)) return {};
    return d.substr(0, cut + 1);
}

// The files that the move's steps write or delete, as menu M's same move
// given again writes and deletes them: every file of the source and the
// record, the target's files of the same names and its batch files, the
// register of the program directory, and, when the moved list is the
// programs' own, the batch files of every list of the register.
std::vector<std::string> files_a_move_changes(FrameState& fs, const std::string& source, const MoveSituation& m) {
    std::vector<std::string> files;
    std::vector<std::string> names = maintenance::files_to_move(fs, source);
    for (const std::string& n : names) files.push_back(source + lower_ascii(n));
    for (std::string_view n : {kMoveRecordName, kMoveRecordNewName})
        if (exists(source + std::string(n))) files.push_back(source + std::string(n));
    for (const std::string& n : names)
        if (exists(m.target + n)) files.push_back(m.target + lower_ascii(n));
    for (const char* b : kBatchFileNames)
        if (exists(m.target + b) && std::find(files.begin(), files.end(), m.target + b) == files.end())
            files.push_back(m.target + b);
    const std::string program =
        m.record.program_dir.empty() ? std::string() : with_backslash(lower_ascii(m.record.program_dir));
    if (!program.empty() && !store::same_directory(program, source)) {
        const std::string reg = program + std::string(kIndexRegisterName);
        if (exists(reg)) files.push_back(reg);
    } else if (!program.empty()) {
        const std::string reg = whole_file(source + std::string(kIndexRegisterName));
        for (const std::string& l : maintenance::register_directories(reg)) {
            const std::string dir = with_backslash(l);
            if (store::same_directory(dir, source)) continue;
            for (const char* b : kBatchFileNames)
                if (exists(dir + b)) files.push_back(dir + b);
        }
    }
    return files;
}

// What the record and the disk allow: a record cut short was written before
// anything moved, so it is taken back; a record of copies under way is
// completed when the files fit on the target's drive and taken back (the
// copies in the target deleted) when they do not; a record of complete copies
// is completed when every file of the source has its copy in the target.
// What cannot be told from the disk (a target that is not there, or not where
// the drive map reaches) is left, with what a person should do.
MoveSituation look_at_move(const std::string& dir) {
    MoveSituation m;
    if (!exists(dir + std::string(kMoveRecordName))) return m;
    FrameState fs;
    m.record = maintenance::read_move_record(fs, dir);
    if (!m.record.present) {
        m.decision = MoveSituation::Decision::kTakeBack;
        m.why = "take back the move of the index list that was stopped while it wrote its record qdmove.qdx: "
                "no file had moved yet";
        for (std::string_view n : {kMoveRecordName, kMoveRecordNewName})
            if (exists(dir + std::string(n))) m.files.push_back(dir + std::string(n));
        return m;
    }
    m.target = with_backslash(lower_ascii(m.record.target));
    m.target_there = directory_exists(m.target);
    std::string host;
    const bool reachable = dos::host_path(m.target, host);
    auto leave = [&](std::string why) {
        m.decision = MoveSituation::Decision::kLeave;
        m.why = std::move(why);
        return m;
    };
    if (!reachable)
        return leave("the target " + m.target + " of the stopped move lies on a drive the drive map does not map; map "
                     "it and repair again, or give the same move again in menu M");
    if (!m.record.copied) {
        const std::string parent = parent_of(m.target);
        if (!m.target_there && !is_root(m.target) && !parent.empty() && !directory_exists(parent)) {
            // The move never made its target: nothing was copied anywhere.
            m.decision = MoveSituation::Decision::kTakeBack;
            m.why = "take back the move of the index list to " + m.target + ", which was stopped before it made that "
                    "directory (" + parent + " is not there): every file is still here";
            for (std::string_view n : {kMoveRecordName, kMoveRecordNewName})
                if (exists(dir + std::string(n))) m.files.push_back(dir + std::string(n));
            return m;
        }
        if (!maintenance::files_fit(fs, drive_number(m.target), dir)) {
            m.decision = MoveSituation::Decision::kTakeBack;
            m.take_back_copies = true;
            m.why = "take back the move of the index list to " + m.target + ", which was stopped while it copied the "
                    "files: they do not fit on the target's drive; the copies made there are deleted, every file is "
                    "still here";
            for (const std::string& n : maintenance::files_to_move(fs, dir))
                if (exists(m.target + n)) m.files.push_back(m.target + lower_ascii(n));
            for (std::string_view n : {kMoveRecordName, kMoveRecordNewName})
                if (exists(dir + std::string(n))) m.files.push_back(dir + std::string(n));
            return m;
        }
    } else {
        if (!m.target_there)
            return leave("the stopped move's record says every file has its copy in " + m.target +
                         ", but that directory is not there; find where the copies went before anything else is "
                         "deleted here, then give the same move again in menu M");
        for (const std::string& n : maintenance::files_to_move(fs, dir))
            if (!exists(m.target + n))
                return leave("the stopped move's record says every file has its copy in " + m.target + ", but " +
                             lower_ascii(n) + " is not there; nothing is deleted here until it is: give the same move "
                             "again in menu M once it is, or delete the record to keep the list here");
    }
    m.decision = MoveSituation::Decision::kComplete;
    m.why = "complete the move of the index list to " + m.target + ", which was stopped " +
            (m.record.copied ? "after every file had its copy there" : "while it copied the files") +
            ", as the same move given again in menu M completes it";
    m.files = files_a_move_changes(fs, dir, m);
    return m;
}

Situation look(const std::string& dir, const CheckReport& before) {
    Situation s;
    s.dir = dir;
    s.aside = dir + std::string(kSetupAsideDirName) + "\\";
    s.aside_there = directory_exists(s.aside);
    FrameState fs;
    if (s.aside_there) {
        s.aside_files = files_of(s.aside);
        // qdsetup puts the new state file in place last: with it the new list is whole.
        s.new_list_whole = !state_files_of(dir).empty();
    }
    if (s.aside_there && !s.new_list_whole) {
        // Once put back, the old list's state file is the list's.
        std::vector<std::string> old = state_files_of(s.aside);
        char c = 0;
        if (old.size() == 1 && store::state_letter_of(old[0], c)) s.state = store::state_of_letter(c).state;
    } else {
        s.state = store::peek_state(fs, dir);
    }
    for (const DocumentLine& d : before.documents)
        if (d.what == "missing") s.missing.push_back(d.record);
    s.move = look_at_move(dir);
    return s;
}

const char* kStoreStateFile = "qd7?.qdx";

// How often a repair looks again at a list another run is changing (hundredths).
constexpr uint16_t kBusyLookPause = 50;

// "1 missing document", "2 missing documents".
std::string documents(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? " document" : " documents");
}

std::vector<RepairStep> make_plan(const Situation& s) {
    std::vector<RepairStep> plan;
    const std::string old = std::string(kSetupAsideDirName) + "\\";
    if (s.aside_there) {
        RepairStep step;
        if (s.new_list_whole) {
            step.what = "remove " + old + ": the old list's files a stopped qdsetup left there; the new list is whole "
                        "(its state file is in place)";
            for (const std::string& n : s.aside_files) step.files.push_back(s.aside + n);
        } else {
            step.what = "put back the old list's files from " + old + ": the new list a stopped qdsetup was putting "
                        "in place is not whole (it has no state file)";
            for (const std::string& n : s.aside_files) {
                step.files.push_back(s.aside + n);
                if (exists(s.dir + n)) step.files.push_back(s.dir + n);
            }
        }
        plan.push_back(step);
    }
    auto in_list = [&](std::initializer_list<std::string_view> names) {
        std::vector<std::string> files;
        for (std::string_view n : names) files.push_back(s.dir + std::string(n));
        files.push_back(s.dir + kStoreStateFile);
        return files;
    };
    if (s.move.decision == MoveSituation::Decision::kComplete || s.move.decision == MoveSituation::Decision::kTakeBack) {
        // The list's other repairs wait for it: they are found again where it stands then.
        plan.push_back({s.move.why, s.move.files});
        return plan;
    }
    if (s.move.decision == MoveSituation::Decision::kLeave) return plan;
    if (store::removal_stopped(s.state))
        plan.push_back({"complete the removal that was stopped half way (letter " +
                            std::string(1, store::letter_of_state(s.state)) + "), as the next start of the utility would",
                        in_list({kControlRecordName, kFileRegisterName, kRemovalListName, kRemovalCountName})});
    if (s.state == store::kStateUsersReplacing)
        plan.push_back({"complete the change of the users list that was stopped half way (letter n), as the next "
                        "start of the utility would",
                        in_list({kUsersFileName, kUsersReplacementName})});
    if (!s.missing.empty())
        plan.push_back({"remove the " + documents(s.missing.size(), "missing") +
                            " from the index, as qdadmin remove removes them",
                        in_list({kControlRecordName, kFileRegisterName})});
    return plan;
}

bool store_steps(const Situation& s) {
    if (s.move.decision != MoveSituation::Decision::kNone) return false;
    return store::removal_stopped(s.state) || s.state == store::kStateUsersReplacing || !s.missing.empty();
}

// ---- the copies ---------------------------------------------------------------

bool flush_path(const std::string& host, bool directory) {
    int fd = ::open(host.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
    return b;
}

bool inside(const fsys::path& p, const fsys::path& dir) {
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

// Makes the new backup directory: `given`, or beside the list directory
// named after it and the date and time.
bool make_backup_dir(const std::string& list_host, const std::string& given, std::string& made, std::string& why) {
    std::error_code ec;
    const fsys::path list = fsys::weakly_canonical(list_host, ec);
    fsys::path dir;
    if (!given.empty()) {
        dir = fsys::weakly_canonical(fsys::absolute(given, ec), ec);
        if (dir == list || inside(dir, list)) {
            why = "the backup directory " + given + " lies inside the index list: name one outside it";
            return false;
        }
        if (!fsys::create_directory(dir, ec) || ec) {
            why = "cannot make the backup directory " + given + ": " +
                  (ec ? ec.message() : std::string("it is there already; name a new one"));
            return false;
        }
    } else {
        const std::string base = (list.parent_path() / (list.filename().string() + "-repair-" + stamp())).string();
        bool ok = false;
        for (int n = 1; n < 100 && !ok; ++n) {
            dir = n == 1 ? fsys::path(base) : fsys::path(base + "-" + std::to_string(n));
            ok = fsys::create_directory(dir, ec) && !ec;
            if (ec && ec != std::errc::file_exists) break;
        }
        if (!ok) {
            why = "cannot make a backup directory beside the index list (" + base + "): " +
                  (ec ? ec.message() : std::string("every name is taken")) + "; name one with --backup-dir";
            return false;
        }
    }
    made = dir.string();
    return true;
}

// Where a file of the plan goes in the backup directory: the list's own
// files by their names, those of qdsetup.old\ below a directory of that name,
// the files of other directories (a move's target, the lists of the
// register) below their drive letter and their host path from the drive's
// root ("C/neu/qd1.qdx").
fsys::path aside_place(const std::string& backup, const Situation& s, const std::string& dir) {
    fsys::path to(backup);
    if (lower_ascii(dir) == lower_ascii(s.dir)) return to;
    if (lower_ascii(dir) == lower_ascii(s.aside)) return to / std::string(kSetupAsideDirName);
    to /= std::string(1, upper_ascii(dir[0]));
    std::string root, host;
    if (dos::host_path(dir.substr(0, 3), root) && dos::host_path(dir, host)) {
        fsys::path rel = fsys::path(host).lexically_relative(root);
        if (!rel.empty() && rel != ".") to /= rel;
    }
    return to;
}

// Every file of the plan that is there, copied into the backup directory and
// on the disk before the first change.
bool copy_aside(const std::vector<RepairStep>& plan, const Situation& s, const std::string& backup, std::string& why) {
    std::set<std::string> done;
    std::set<std::string> dirs = {backup};
    for (const RepairStep& step : plan)
        for (const std::string& file : step.files) {
            const std::string dir = file.substr(0, file.find_last_of('\\') + 1);
            std::vector<std::string> names;
            if (file.find('?') != std::string::npos) names = state_files_of(dir);
            else names.push_back(file.substr(dir.size()));
            for (const std::string& name : names) {
                const std::string dos_path = dir + name;
                if (!done.insert(lower_ascii(dos_path)).second || !exists(dos_path)) continue;
                std::string host;
                if (!dos::host_path(dos_path, host)) {
                    why = "the drive map gives no host file for " + utf8(dos_path);
                    return false;
                }
                fsys::path to = aside_place(backup, s, dir);
                std::error_code ec;
                fsys::create_directories(to, ec);
                for (fsys::path d = to; d.string().size() >= backup.size(); d = d.parent_path()) {
                    dirs.insert(d.string());
                    if (d == d.parent_path()) break;
                }
                to /= fsys::path(host).filename();
                if (!fsys::copy_file(host, to, ec) || ec || !flush_path(to.string(), false)) {
                    why = "cannot copy " + host + " into " + backup + (ec ? ": " + ec.message() : std::string());
                    return false;
                }
            }
        }
    for (const std::string& d : dirs) flush_path(d, true);
    return true;
}

// ---- the repairs --------------------------------------------------------------

std::string dos_failure(const std::string& what, const std::string& path, uint16_t err) {
    std::string_view name = dos::error_name(err);
    return "cannot " + what + " " + utf8(path) + " (DOS error " + std::to_string(err) +
           (name.empty() ? std::string() : ": " + std::string(name)) + ")";
}

// qdsetup.old\ dealt with. Each file is one step the next run finds again:
// put back, a file of the new list goes before the old one takes its name,
// and the old state file goes last, when every other old file is back.
bool repair_setup_aside(const Situation& s, std::string& why) {
    std::vector<std::string> files = files_of(s.aside);
    std::stable_partition(files.begin(), files.end(), [](const std::string& n) { return !store::is_state_file_name(n); });
    for (const std::string& name : files) {
        const std::string from = s.aside + name, to = s.dir + name;
        uint16_t err = dos::kOk;
        if (s.new_list_whole) {
            err = dos::delete_file(from);
            if (err != dos::kOk) return (why = dos_failure("delete", from, err)), false;
            continue;
        }
        if (exists(to) && (err = dos::delete_file(to)) != dos::kOk) return (why = dos_failure("delete", to, err)), false;
        if ((err = dos::rename_file(from, to)) != dos::kOk) return (why = dos_failure("put back", from, err)), false;
    }
    uint16_t err = dos::remove_dir(directory_name(s.aside));
    if (err != dos::kOk) return (why = dos_failure("remove", s.aside, err)), false;
    return true;
}

// qdadmin's list and output for a repair's change: the commands' own words are
// not shown, the repair says what happened from the results.
struct RepairChange {
    explicit RepairChange(const RepairOptions& options) : list(the_list()), quiet(std::fopen("/dev/null", "w")) {
        list = AdminList{};
        o.out = o.err = quiet ? quiet : stderr;
        prepare_admin_list(list, o, options.yes);
        list.decisions.limit = options.wait_limit;
    }
    ~RepairChange() {
        if (quiet) std::fclose(quiet);
    }
    RepairChange(const RepairChange&) = delete;
    RepairChange& operator=(const RepairChange&) = delete;
    // One for the run: it holds the frame the Ctrl-Break handler may refer to.
    static AdminList& the_list() {
        static AdminList l;
        return l;
    }
    AdminList& list;
    AdminOutput o;
    std::FILE* quiet;
};

// The removal and users-list steps, as qdadmin's changing commands take them:
// the user's name, the administrator check in network mode, the wait while
// the list is changed and the activity registered; a stopped users change is
// completed by that start itself.
RepairResult repair_in_store(const Situation& s, const RepairOptions& options, std::vector<std::string>& done,
                             std::string& why, std::string& user) {
    RepairChange change(options);
    AdminList& list = change.list;
    const AdminOutput& o = change.o;
    if (!open_admin_list(s.dir, list)) {
        why = utf8(list.error);
        return RepairResult::kFailed;
    }
    RepairResult result = RepairResult::kRepaired;
    {
        ChangeRun run(list, o);
        AdminExit e = run.begun();
        user = list.run.own_user;
        bool completed = false;
        if (e == AdminExit::kDone) {
            if (s.state == store::kStateUsersReplacing) done.push_back("the stopped change of the users list was completed");
            e = complete_interrupted(list, completed);
            if (completed) done.push_back("the stopped removal was completed");
        }
        if (e == AdminExit::kDone && !s.missing.empty()) {
            std::vector<AdminFile> files, chosen;
            e = read_admin_files(list, false, files);
            std::set<uint16_t> missing(s.missing.begin(), s.missing.end());
            // Looked at again now that the list is this run's: a document back meanwhile stays.
            for (const AdminFile& f : files)
                if (missing.count(f.number) && !f.directory.empty() && directory_exists(f.directory) &&
                    !exists(file_in(f.directory, f.name)))
                    chosen.push_back(f);
            size_t removed = 0;
            if (e == AdminExit::kDone && !chosen.empty()) e = remove_chosen(list, chosen, o, removed);
            if (removed)
                done.push_back(documents(removed, "missing") + (removed == 1 ? " was" : " were") +
                               " removed from the index");
        }
        if (e != AdminExit::kDone) {
            why = utf8(list.error);
            result = e == AdminExit::kRefused ? RepairResult::kRefused : RepairResult::kFailed;
        }
    }
    return result;
}

// The take back of a move: the copies it made in its target (when the step
// says so), the target directory when that is left empty and is no drive's
// root, the record's replacement and the record last, so that a stop anywhere
// leaves the record for the next repair.
bool take_back_move(const Situation& s, std::string& why) {
    const MoveSituation& m = s.move;
    FrameState fs;
    if (m.take_back_copies) {
        for (const std::string& n : maintenance::files_to_move(fs, s.dir)) {
            const std::string copy = m.target + n;
            uint16_t err = exists(copy) ? dos::delete_file(copy) : uint16_t{dos::kOk};
            if (err != dos::kOk) return (why = dos_failure("delete", copy, err)), false;
        }
        if (!is_root(m.target) && directory_exists(m.target) && files_of(m.target).empty() &&
            !has_subdirectory(m.target))
            dos::remove_dir(without_backslash(m.target));
    }
    for (std::string_view n : {kMoveRecordNewName, kMoveRecordName}) {
        const std::string f = s.dir + std::string(n);
        uint16_t err = exists(f) ? dos::delete_file(f) : uint16_t{dos::kOk};
        if (err != dos::kOk) return (why = dos_failure("delete", f, err)), false;
    }
    return true;
}

// A stopped move completed by menu M's own steps, or taken back, as a change
// that qdadmin's changing commands begin: on the list where it stands whole
// (the source until its files are deleted, then the target). The
// activity goes back to idle in the list's new place.
RepairResult repair_move(const Situation& s, const RepairOptions& options, std::vector<std::string>& done,
                         std::string& why, std::string& user, std::string& now_at) {
    const MoveSituation& m = s.move;
    const bool complete = m.decision == MoveSituation::Decision::kComplete;
    RepairChange change(options);
    AdminList& list = change.list;
    const AdminOutput& o = change.o;
    // The source until its first file is deleted (its terminal profile goes
    // first); the target's batch files may be cut short by a stop before then.
    const std::string whole_at = complete && m.record.copied && !exists(s.dir + std::string(kTerminalProfileName))
                                     ? m.target
                                     : s.dir;
    if (!open_admin_list(whole_at, list)) {
        why = utf8(list.error);
        return RepairResult::kFailed;
    }
    ChangeRun run(list, o);
    AdminExit e = run.begun();
    user = list.run.own_user;
    if (e != AdminExit::kDone) {
        why = utf8(list.error);
        return e == AdminExit::kRefused ? RepairResult::kRefused : RepairResult::kFailed;
    }
    if (!complete) {
        if (!take_back_move(s, why)) return RepairResult::kFailed;
        done.push_back(m.take_back_copies ? "the stopped move to " + utf8(m.target) +
                                                " was taken back: its copies there were deleted, the list stays here"
                                          : std::string("the stopped move was taken back: the list stays here"));
        return RepairResult::kRepaired;
    }
    maintenance::MovePaths paths;
    paths.source = s.dir;
    paths.target = m.target;
    paths.source_code = is_root(s.dir) ? maintenance::kDirRoot : maintenance::kDirExisting;
    paths.target_code = is_root(m.target) ? maintenance::kDirRoot
                        : directory_exists(m.target) ? maintenance::kDirExisting
                                                     : maintenance::kDirNew;
    paths.record = m.record;
    std::vector<std::string> noticed;
    const maintenance::MoveTeller told = [&](maintenance::MoveNotice n) {
        switch (n) {
        case maintenance::MoveNotice::kNoProgramDirectory:
            noticed.push_back("qds.bat named no program directory: the batch files were not written anew");
            break;
        case maintenance::MoveNotice::kControlRecordNotRefreshed:
            noticed.push_back("the time stamps of the moved control record could not be refreshed");
            break;
        case maintenance::MoveNotice::kSourceKept:
            noticed.push_back(utf8(s.dir) + " could not be removed (it holds other files) and stays, without the list");
            break;
        default: break;
        }
    };
    maintenance::MoveEnd end = maintenance::carry_out_move(list.fs, list.ss, paths, told);
    switch (end) {
    case maintenance::MoveEnd::kMoved: break;
    case maintenance::MoveEnd::kCannotCreate:
        why = "cannot make the target directory " + utf8(m.target) + "; nothing was changed";
        return RepairResult::kFailed;
    case maintenance::MoveEnd::kNoSpace:
        why = "the files no longer fit on the drive of " + utf8(m.target) + "; nothing was changed";
        return RepairResult::kFailed;
    case maintenance::MoveEnd::kSearchBatchUnreadable:
        why = utf8(s.dir) + "qds.bat cannot be read; nothing was changed";
        return RepairResult::kFailed;
    default:
        why = "the move to " + utf8(m.target) + " stopped again " +
              (end == maintenance::MoveEnd::kNotDeleted ? "while it deleted the old files"
               : end == maintenance::MoveEnd::kNotNamed ? "while it wrote the batch files anew"
                                                        : "while it copied the files") +
              "; every file is whole here or there, and the next repair carries it on";
        return RepairResult::kFailed;
    }
    // The list is in its new place: its batch files there lead to the
    // activity file, which went along with the programs' own list.
    store::set_current_path(list.ss, m.target);
    now_at = m.target;
    done.push_back("the stopped move was completed: the index list is now " + utf8(m.target));
    for (const std::string& n : noticed) done.push_back(n);
    return RepairResult::kRepaired;
}

// The repair's line in the system log (tag qdcheck), as qdadmin's changing
// commands write theirs: what was repaired, where the copies are, the result.
void log_repair(const RepairReport& r, const std::string& dir, const std::string& user) {
    if (r.backup_dir.empty() && r.done.empty()) return;   // nothing changed, nothing copied
    Change change;
    change.what = "repair";
    change.list = dir;
    for (const std::string& d : r.done) change.add("repaired", d);
    change.add("copies", dos::utf8_to_cp437(r.backup_dir));
    if (r.result == RepairResult::kRefused) change.refused(r.why);
    else if (r.result == RepairResult::kFailed) change.failed(r.why);
    dos::system_log("qdcheck", r.result == RepairResult::kRepaired ? dos::LogLevel::kNotice : dos::LogLevel::kWarning,
                    trail_text(change, dos::host_login(), user));
}

}  // namespace

int RepairReport::exit_code() const {
    switch (result) {
    case RepairResult::kRefused: return 1;
    case RepairResult::kFailed: return 3;
    case RepairResult::kRepaired: return after.exit_code();
    default: return before.exit_code();
    }
}

RepairReport repair_index_list(const std::string& dos_path, const RepairOptions& options) {
    RepairReport r;
    CheckOptions check;
    check.documents = options.remove_missing;
    r.before = check_index_list(dos_path, check);
    if (r.before.not_index_list && !directory_exists(r.before.index_path + std::string(kSetupAsideDirName) + "\\") &&
        !exists(r.before.index_path + std::string(kMoveRecordName))) {
        r.result = RepairResult::kFailed;
        r.why = "no index list in " + utf8(r.before.index_path);
        return r;
    }
    // A change that another run is making is not touched: waited for as long
    // as the repair waits for a busy list, then refused (a dry run does not wait).
    for (uint32_t waited = 0; !r.before.busy.empty();) {
        const uint32_t limit = options.dry_run ? 0 : options.wait_limit;
        if (waited >= limit) {
            r.result = RepairResult::kRefused;
            r.why = "the index list is busy: " + utf8(r.before.busy);
            return r;
        }
        const uint16_t pause = static_cast<uint16_t>(std::min<uint32_t>(kBusyLookPause, limit - waited));
        idle_for(pause);
        waited += pause;
        r.before = check_index_list(dos_path, check);
    }
    const Situation s = look(r.before.index_path, r.before);
    r.plan = make_plan(s);
    if (s.move.decision == MoveSituation::Decision::kLeave) r.left.push_back(utf8(s.move.why));
    if (r.plan.empty()) return r;
    if (options.dry_run) {
        r.result = RepairResult::kPlanned;
        return r;
    }
    if (!options.yes && !(options.ask && options.ask("Repair " + utf8(s.dir) + " as planned?"))) {
        r.result = RepairResult::kRefused;
        r.why = options.ask ? "not repaired: the answer was no"
                            : "not repaired: without a terminal to ask, give --yes to repair";
        return r;
    }
    std::string host;
    if (!dos::host_path(s.dir, host) || !make_backup_dir(host, options.backup_dir, r.backup_dir, r.why) ||
        !copy_aside(r.plan, s, r.backup_dir, r.why)) {
        r.result = RepairResult::kFailed;
        if (r.why.empty()) r.why = "the drive map gives no host directory for " + utf8(s.dir);
        return r;
    }
    r.result = RepairResult::kRepaired;
    std::string user;
    if (s.aside_there) {
        if (!repair_setup_aside(s, r.why)) {
            r.result = RepairResult::kFailed;
        } else {
            r.done.push_back(s.new_list_whole ? "qdsetup.old\\ was removed" : "the old list's files were put back from qdsetup.old\\");
        }
    }
    std::string now_at;
    if (r.result == RepairResult::kRepaired && (s.move.decision == MoveSituation::Decision::kComplete ||
                                                s.move.decision == MoveSituation::Decision::kTakeBack)) {
        r.result = repair_move(s, options, r.done, r.why, user, now_at);
        if (r.result == RepairResult::kRefused && r.done.empty()) {
            std::error_code ec;
            fsys::remove_all(r.backup_dir, ec);
            r.backup_dir.clear();
        }
    }
    if (r.result == RepairResult::kRepaired && store_steps(s)) {
        r.result = repair_in_store(s, options, r.done, r.why, user);
        // Refused before its first change: the copies are of files no one changed.
        if (r.result == RepairResult::kRefused && r.done.empty()) {
            std::error_code ec;
            fsys::remove_all(r.backup_dir, ec);
            r.backup_dir.clear();
        }
    }
    // A completed move is checked where the list is now.
    r.after = check_index_list(now_at.empty() ? dos_path : now_at, check);
    log_repair(r, s.dir, user);
    return r;
}

std::string repair_as_text(const RepairReport& r, bool verbose) {
    std::string out;
    const bool planned = r.result == RepairResult::kPlanned;
    if (r.result == RepairResult::kNothing) out += "nothing to repair\n";
    for (const std::string& l : r.left) out += "left: " + l + "\n";
    for (const RepairStep& step : r.plan) {
        out += (planned ? "would " : "plan: ") + step.what + "\n";
        for (const std::string& f : step.files) out += "  changes " + dos::cp437_to_terminal(f) + "\n";
    }
    if (!r.backup_dir.empty()) out += "copies of the files before the repair: " + r.backup_dir + "\n";
    for (const std::string& d : r.done) out += "repaired: " + d + "\n";
    if (r.result == RepairResult::kRefused) out += "refused: " + r.why + "\n";
    if (r.result == RepairResult::kFailed) out += "failed: " + r.why + "\n";
    const CheckReport& left = r.result == RepairResult::kRepaired || (r.result == RepairResult::kFailed && !r.backup_dir.empty())
                                  ? r.after
                                  : r.before;
    if (!left.index_path.empty()) {
        if (r.result == RepairResult::kRepaired) out += "checked again:\n";
        out += plain_report(left, verbose);
    }
    return out;
}

std::string repair_as_json(const RepairReport& r) {
    auto quoted = [](const std::string& s) { return json_quoted(s); };
    const char* result = "nothing to repair";
    switch (r.result) {
    case RepairResult::kPlanned: result = "planned"; break;
    case RepairResult::kRepaired: result = "repaired"; break;
    case RepairResult::kRefused: result = "refused"; break;
    case RepairResult::kFailed: result = "failed"; break;
    default: break;
    }
    std::string out = "{\n  \"result\": \"" + std::string(result) + "\",\n  \"exit_code\": " +
                      std::to_string(r.exit_code()) + ",\n  \"plan\": [";
    for (size_t i = 0; i < r.plan.size(); ++i) {
        out += std::string(i ? "," : "") + "\n    {\"what\": " + quoted(r.plan[i].what) + ", \"files\": [";
        for (size_t k = 0; k < r.plan[i].files.size(); ++k) out += std::string(k ? ", " : "") + quoted(r.plan[i].files[k]);
        out += "]}";
    }
    out += r.plan.empty() ? "],\n" : "\n  ],\n";
    auto texts = [&](const char* key, const std::vector<std::string>& v) {
        out += std::string("  \"") + key + "\": [";
        for (size_t i = 0; i < v.size(); ++i) out += std::string(i ? ", " : "") + quoted(dos::utf8_to_cp437(v[i]));
        out += "],\n";
    };
    texts("repaired", r.done);
    texts("left", r.left);
    if (!r.backup_dir.empty()) out += "  \"backup_dir\": " + quoted(dos::utf8_to_cp437(r.backup_dir)) + ",\n";
    if (!r.why.empty()) out += "  \"reason\": " + quoted(dos::utf8_to_cp437(r.why)) + ",\n";
    const bool after = r.result == RepairResult::kRepaired || (r.result == RepairResult::kFailed && !r.backup_dir.empty());
    std::string check = json_report(after ? r.after : r.before);
    // The check's own object, indented one level.
    std::string indented;
    for (char c : check) {
        indented += c;
        if (c == '\n') indented += "  ";
    }
    while (!indented.empty() && (indented.back() == ' ' || indented.back() == '\n')) indented.pop_back();
    out += std::string("  \"") + (after ? "after" : "check") + "\": " + indented + "\n}\n";
    return out;
}

}  // namespace qd::tools
