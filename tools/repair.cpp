#include "tools/repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/change.h"
#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "platform/dos.h"
#include "platform/host_login.h"
#include "platform/system_log.h"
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

// What the plan knows of the list before it changes anything.
struct Situation {
    std::string dir, aside;
    std::vector<std::string> aside_files;
    bool aside_there = false, new_list_whole = false;
    int state = store::kStateUntrusted;   // as it will be once qdsetup.old\ is dealt with
    std::vector<uint16_t> missing;        // records of missing documents
};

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
    return s;
}

const char* kStoreStateFile = "qd7?.qdx";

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

// Every file of the plan that is there, copied into the backup directory and
// on the disk before the first change: the list's files by their names, those
// of qdsetup.old\ below a directory of that name.
bool copy_aside(const std::vector<RepairStep>& plan, const Situation& s, const std::string& backup, std::string& why) {
    std::set<std::string> done;
    std::set<std::string> dirs = {backup};
    for (const RepairStep& step : plan)
        for (const std::string& file : step.files) {
            std::vector<std::string> names;
            if (file.find('?') != std::string::npos) names = state_files_of(s.dir);
            else names.push_back(file.substr(file.find_last_of('\\') + 1));
            const bool from_aside = file.compare(0, s.aside.size(), s.aside) == 0;
            for (const std::string& name : names) {
                const std::string dos_path = (from_aside ? s.aside : s.dir) + name;
                if (!done.insert(lower_ascii(dos_path)).second || !exists(dos_path)) continue;
                std::string host;
                if (!dos::host_path(dos_path, host)) {
                    why = "the drive map gives no host file for " + utf8(dos_path);
                    return false;
                }
                fsys::path to = fsys::path(backup);
                if (from_aside) to /= std::string(kSetupAsideDirName);
                std::error_code ec;
                fsys::create_directories(to, ec);
                dirs.insert(to.string());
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

// The removal and users-list steps, as qdadmin's changing commands take them:
// the user's name, the administrator check in network mode, the wait while
// the list is changed and the activity registered; a stopped users change is
// completed by that start itself.
RepairResult repair_in_store(const Situation& s, const RepairOptions& options, std::vector<std::string>& done,
                             std::string& why, std::string& user) {
    static AdminList list;   // holds the frame the Ctrl-Break handler may refer to
    list = AdminList{};
    AdminOutput o;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    o.out = o.err = quiet ? quiet : stderr;
    prepare_admin_list(list, o, options.yes);
    list.decisions.limit = options.wait_limit;
    auto close_quiet = [&] {
        if (quiet) std::fclose(quiet);
        quiet = nullptr;
    };
    if (!open_admin_list(s.dir, list)) {
        why = utf8(list.error);
        close_quiet();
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
    close_quiet();
    return result;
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
    if (r.before.not_index_list && !directory_exists(r.before.index_path + std::string(kSetupAsideDirName) + "\\")) {
        r.result = RepairResult::kFailed;
        r.why = "no index list in " + utf8(r.before.index_path);
        return r;
    }
    const Situation s = look(r.before.index_path, r.before);
    r.plan = make_plan(s);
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
    if (r.result == RepairResult::kRepaired && store_steps(s)) {
        r.result = repair_in_store(s, options, r.done, r.why, user);
        // Refused before its first change: the copies are of files no one changed.
        if (r.result == RepairResult::kRefused && r.done.empty()) {
            std::error_code ec;
            fsys::remove_all(r.backup_dir, ec);
            r.backup_dir.clear();
        }
    }
    r.after = check_index_list(dos_path, check);
    log_repair(r, s.dir, user);
    return r;
}

std::string repair_as_text(const RepairReport& r, bool verbose) {
    std::string out;
    const bool planned = r.result == RepairResult::kPlanned;
    if (r.plan.empty()) out += "nothing to repair\n";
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
    out += "  \"repaired\": [";
    for (size_t i = 0; i < r.done.size(); ++i) out += std::string(i ? ", " : "") + quoted(r.done[i]);
    out += "],\n";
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
