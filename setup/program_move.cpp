#include "setup/program_move.h"

#include <cstdio>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/batch_files.h"
#include "store/file_set.h"
#include "store/index_register.h"
#include "store/locate.h"
#include "store/store.h"
#include "ui/screen.h"

namespace qd::setup {

const std::vector<std::string> kProgramFiles = {
    std::string(kTemplateRecordName), std::string(kQdthesName),       std::string(kQdtheshName),
    std::string(kQdfieldsName),       std::string(kQdmacrosName),     std::string(kQduswordName),
    std::string(kIndexRegisterName),  std::string(kUsersFileName),    std::string(kActivityFileName),
    std::string(kAccessCodeFileName),
};

namespace {

constexpr int kCannotRemoveLine = 207;
constexpr int kBatchLine = 335;
constexpr int kEndColumn = 80;   // row 2 messages of the move end at column 80
constexpr std::string_view kScratchPattern = "qdmv*.tmp";

std::vector<std::string> matching(IndexListEnv& env, const std::string& dir, std::string_view pattern) {
    std::vector<std::string> names;
    dos::FindData fd;
    for (qd::Status st = qd::fl_find_first(env.fs, dir + std::string(pattern), 0, fd); st == qd::kStatusOk;
         st = qd::fl_find_next(env.fs, fd))
        names.push_back(lower_ascii(fd.name));
    return names;
}

void delete_matching(IndexListEnv& env, const std::string& dir, std::string_view pattern) {
    for (const std::string& name : matching(env, dir, pattern)) qd::fl_delete(env.fs, dir + name);
}

void remove_scratch(IndexListEnv& env, const std::string& m, const std::vector<std::string>& made) {
    for (const std::string& s : made) qd::fl_delete(env.fs, m + s);
}

// A path that names a current directory: empty, or a drive alone.
bool is_current_form(std::string_view path) { return path.empty() || (path.size() == 2 && path[1] == ':'); }

// The drive of a path as select_drive takes it (0 = A).
void select_drive_of(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') dos::select_drive(static_cast<uint8_t>(path[0] - 'a'));
}

}  // namespace

std::string move_scratch_name(size_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "qdmv%04u.tmp", static_cast<unsigned>(n % 10000));
    return name;
}

std::vector<std::string> program_files_of(IndexListEnv& env, const std::string& p) {
    std::vector<std::string> files = matching(env, p, "*.exe");
    for (const std::string& n : matching(env, p, "*.dvp")) files.push_back(n);
    for (const std::string& n : kProgramFiles) files.push_back(n);
    return files;
}

MoveOutcome move_programs(IndexListEnv& env, const std::string& p, const std::string& m) {
    // Told before any directory changes: the selected path may name a
    // current directory ("" or "x:").
    const bool on_programs_list = store::same_directory(env.ss.selected_path, p);
    std::string selected_dir;
    if (!qd::store::canonical_directory(env.ss.selected_path, selected_dir)) selected_dir.clear();
    std::string old_register;
    qd::Status st = store::read_register_bytes(env.fs, p, old_register);
    // A register without lines (P's own among them) is one a stopped move
    // already removed: writing it into M would lose M's register.
    if (st == qd::kStatusOk && store::register_lines(old_register).empty()) st = qd::kStatusNotFound;
    if (st != qd::kStatusOk) {
        qd::show_file_error(env.fs, qd::kFileMissingOrDamaged, p + std::string(kIndexRegisterName));
        return MoveOutcome::kNothingChanged;
    }

    // Copies under temporary names first: the files of M that the program
    // files replace (its own qd12.qdx) stay until every copy is whole.
    delete_matching(env, m, kScratchPattern);   // left over from a move that was stopped
    struct Placed {
        std::string scratch, name;
    };
    std::vector<Placed> copies;
    std::vector<std::string> scratch;
    for (const std::string& name : program_files_of(env, p)) {
        std::string s = move_scratch_name(copies.size() + 1);
        CopyResult r = copy_with_status(env, p + name, m + s, CopyStyle::kOneRow, m + name);
        if (r == CopyResult::kSourceMissing) continue;
        if (r == CopyResult::kFailed) {
            remove_scratch(env, m, scratch);
            return MoveOutcome::kNothingChanged;
        }
        scratch.push_back(s);
        copies.push_back({s, name});
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        st = qd::fl_replace(env.fs, m + copies[i].scratch, m + copies[i].name);
        if (st != qd::kStatusOk) {
            qd::show_file_error(env.fs, qd::kFileNotSaved, m + copies[i].name);
            for (size_t j = i; j < copies.size(); ++j) qd::fl_delete(env.fs, m + copies[j].scratch);
            return MoveOutcome::kNothingChanged;
        }
    }

    // M's own batch files start the programs from now on: one that could not
    // be written whole stops the move while P still holds everything, so the
    // same move given again completes it.
    st = store::write_short_form_l(env.fs, m);
    if (st != qd::kStatusOk) {
        qd::show_file_error(env.fs, qd::kFileNotSaved, without_backslash(m));
        return MoveOutcome::kNothingChanged;
    }

    std::vector<std::string> lines;
    for (const std::string& l : store::register_lines(old_register))
        if (store::register_key(l) != without_backslash(p)) lines.push_back(l);
    st = store::replace_register(env.fs, m, store::register_bytes(lines));
    if (st != qd::kStatusOk) {
        // P still holds everything: the move stops before anything of it goes.
        qd::show_file_error(env.fs, qd::kFileNotSaved, m + std::string(kIndexRegisterName));
        return MoveOutcome::kNothingChanged;
    }

    store::BatchProgress progress{text_line(env, kBatchLine)};
    for (const std::string& l : lines) {
        std::string dir = store::register_key(l);
        if (dir == without_backslash(m)) continue;
        // A set cut short would leave that list's batch files broken once P
        // is gone: the move stops while P still holds everything. A
        // registered list whose directory is gone has no set to write.
        st = store::write_full_form_l(env.fs, m, dir, &progress);
        if (st != qd::kStatusOk && st != qd::status_from_dos(dos::kPathNotFound)) {
            qd::show_file_error(env.fs, qd::kFileNotSaved, dir);
            return MoveOutcome::kNothingChanged;
        }
    }

    // P's register goes last, and only once the rest went: while it stands,
    // the same move given again after a stop here completes the move.
    bool rest_gone = true;
    for (std::string_view pattern : {"*.qdx", "*.bat", "*.exe", "*.dvp"})
        for (const std::string& name : matching(env, p, pattern))
            if (lower_ascii(name) != kIndexRegisterName && qd::fl_delete(env.fs, p + name) != qd::kStatusOk) rest_gone = false;
    if (rest_gone) qd::fl_delete(env.fs, p + std::string(kIndexRegisterName));

    select_drive_of(p);
    qd::fl_change_dir(env.fs, p.substr(0, 3));
    if (qd::fl_remove_dir(env.fs, without_backslash(p)) != qd::kStatusOk)
        flash_row2(env, text_line(env, kCannotRemoveLine) + without_backslash(p), kEndColumn, kOneSecond);

    if (on_programs_list) {
        select_drive_of(m);
        qd::fl_change_dir(env.fs, without_backslash(m));
        env.ss.selected_path = m;
        qd::store::set_current_path(env.ss, m);
        // The utility works on M's index list from now on, with its settings.
        qd::store::read_both_copies(env.fs, env.ss);
    } else {
        // Where the selected list is, also when its path names a current
        // directory that the change to P's root moved.
        std::string current = is_current_form(env.ss.selected_path) && !selected_dir.empty()
                                  ? lower_ascii(selected_dir)
                                  : lower_ascii(env.ss.selected_path);
        select_drive_of(current);
        if (!current.empty()) qd::fl_change_dir(env.fs, directory_name(current));
    }
    env.ss.program_dir = m;
    return MoveOutcome::kMoved;
}

}  // namespace qd::setup
