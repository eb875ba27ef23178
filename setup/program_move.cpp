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
#include "ui/messages.h"

namespace qd::setup {

const std::vector<std::string> kProgramFiles = {
    std::string(kTemplateRecordName), std::string(kQdthesName),       std::string(kQdtheshName),
    std::string(kQdfieldsName),       std::string(kQdmacrosName),     std::string(kQduswordName),
    std::string(kIndexRegisterName),  std::string(kUsersFileName),    std::string(kActivityFileName),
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
    if (!matching(env, p, kAccessCodeFileName).empty()) files.emplace_back(kAccessCodeFileName);
    return files;
}

namespace {

// The move from P\ to M\ as its steps, in the order they are taken. Every
// step up to the batch files of the registered lists stops the move while P
// still holds everything (the failure reported where it happened), so the
// same move given again completes it; from there on the move goes through.
class ProgramMove {
public:
    ProgramMove(IndexListEnv& env, const std::string& p, const std::string& m) : env_(env), p_(p), m_(m) {}

    MoveOutcome run();

private:
    void remember_selected_list();
    bool register_readable();
    bool read_register(std::vector<std::string>& lines);
    bool copy_program_files();
    bool put_copies_in_place();
    bool write_own_batch_files();
    bool write_new_register();
    bool write_batch_files_of_the_lists();
    void delete_old_files();
    void remove_old_directory();
    void follow_the_selected_list();

    IndexListEnv& env_;
    const std::string& p_;
    const std::string& m_;
    bool on_programs_list_ = false;
    std::string selected_dir_;   // the selected list's directory; empty when unknown
    struct Placed {
        std::string scratch, name;
    };
    std::vector<Placed> copies_;
    std::vector<std::string> lines_;   // the new register's lines
};

MoveOutcome ProgramMove::run() {
    remember_selected_list();
    if (!register_readable() || !copy_program_files() || !put_copies_in_place() || !write_own_batch_files() ||
        !write_new_register() || !write_batch_files_of_the_lists())
        return MoveOutcome::kNothingChanged;
    delete_old_files();
    remove_old_directory();
    follow_the_selected_list();
    env_.ss.program_dir = m_;
    return MoveOutcome::kMoved;
}

// Told before any directory changes: the selected path may name a current
// directory ("" or "x:").
void ProgramMove::remember_selected_list() {
    on_programs_list_ = store::same_directory(env_.ss.selected_path, p_);
    if (!qd::store::canonical_directory(env_.ss.selected_path, selected_dir_)) selected_dir_.clear();
}

// The register of P, looked at before anything is written; one that exists
// but cannot be read stops the move.
bool ProgramMove::register_readable() {
    std::vector<std::string> lines;
    return read_register(lines);
}

// P's register as it is on disk now: other workstations and programs go on
// registering lists in it until the move has written M's.
bool ProgramMove::read_register(std::vector<std::string>& lines) {
    std::string bytes;
    qd::Status st = store::read_register_bytes(env_.fs, p_, bytes);
    if (st == qd::kStatusOk) lines = store::register_lines(bytes);
    // A register without lines (P's own among them) is one a stopped move
    // already removed: writing it into M would lose M's register.
    if (st == qd::kStatusOk && lines.empty()) st = qd::kStatusNotFound;
    if (st == qd::kStatusOk) return true;
    qd::ui::show_file_error(env_.fs, qd::kFileMissingOrDamaged, p_ + std::string(kIndexRegisterName));
    return false;
}

// Copies under temporary names first: the files of M that the program
// files replace (its own qd12.qdx) stay until every copy is whole. A copy
// that fails takes the copies made back.
bool ProgramMove::copy_program_files() {
    delete_matching(env_, m_, kScratchPattern);   // left over from a move that was stopped
    for (const std::string& name : program_files_of(env_, p_)) {
        std::string s = move_scratch_name(copies_.size() + 1);
        CopyResult r = copy_with_status(env_, p_ + name, m_ + s, CopyStyle::kOneRow, m_ + name);
        if (r == CopyResult::kSourceMissing) continue;
        if (r == CopyResult::kFailed) {
            for (const Placed& c : copies_) qd::fl_delete(env_.fs, m_ + c.scratch);
            return false;
        }
        copies_.push_back({s, name});
    }
    return true;
}

// Each copy takes its name; at the first that cannot, the copies not yet
// in place are deleted.
bool ProgramMove::put_copies_in_place() {
    for (size_t i = 0; i < copies_.size(); ++i) {
        if (qd::fl_replace(env_.fs, m_ + copies_[i].scratch, m_ + copies_[i].name) != qd::kStatusOk) {
            qd::ui::show_file_error(env_.fs, qd::kFileNotSaved, m_ + copies_[i].name);
            for (size_t j = i; j < copies_.size(); ++j) qd::fl_delete(env_.fs, m_ + copies_[j].scratch);
            return false;
        }
    }
    return true;
}

// M's own batch files start the programs from now on: one that could not
// be written whole stops the move.
bool ProgramMove::write_own_batch_files() {
    if (store::write_short_form_l(env_.fs, m_) == qd::kStatusOk) return true;
    qd::ui::show_file_error(env_.fs, qd::kFileNotSaved, without_backslash(m_));
    return false;
}

// M's register: P's as it is at this moment, without P. Read again here,
// not taken from the look before the copies, so that a list registered
// meanwhile is M's too.
bool ProgramMove::write_new_register() {
    std::vector<std::string> now;
    if (!read_register(now)) return false;
    for (const std::string& l : now)
        if (store::register_key(l) != without_backslash(p_)) lines_.push_back(l);
    if (store::replace_register(env_.fs, m_, store::register_bytes(lines_)) == qd::kStatusOk) return true;
    qd::ui::show_file_error(env_.fs, qd::kFileNotSaved, m_ + std::string(kIndexRegisterName));
    return false;
}

// Every registered list but M gets the batch files that start the programs
// from M. A set cut short would leave that list's batch files broken once P
// is gone: it stops the move. A registered list whose directory is gone has
// no set to write.
bool ProgramMove::write_batch_files_of_the_lists() {
    store::BatchProgress progress{text_line(env_, kBatchLine)};
    for (const std::string& l : lines_) {
        std::string dir = store::register_key(l);
        if (dir == without_backslash(m_)) continue;
        qd::Status st = store::write_full_form_l(env_.fs, m_, dir, &progress);
        if (st != qd::kStatusOk && st != qd::status_from_dos(dos::kPathNotFound)) {
            qd::ui::show_file_error(env_.fs, qd::kFileNotSaved, dir);
            return false;
        }
    }
    return true;
}

// P's register goes last, and only once the rest went: while it stands,
// the same move given again after a stop here completes the move.
void ProgramMove::delete_old_files() {
    bool rest_gone = true;
    for (std::string_view pattern : {"*.qdx", "*.bat", "*.exe", "*.dvp"})
        for (const std::string& name : matching(env_, p_, pattern))
            if (lower_ascii(name) != kIndexRegisterName && qd::fl_delete(env_.fs, p_ + name) != qd::kStatusOk)
                rest_gone = false;
    if (rest_gone) qd::fl_delete(env_.fs, p_ + std::string(kIndexRegisterName));
    // The signs of life go with the activity file: the utility shows its
    // own beside the new one from its next registration on.
    qd::fl_delete(env_.fs, p_ + std::string(kLifeSignName));
}

// From the root of P's drive; a directory that still holds other files stays.
void ProgramMove::remove_old_directory() {
    select_drive_of(p_);
    qd::fl_change_dir(env_.fs, p_.substr(0, 3));
    if (qd::fl_remove_dir(env_.fs, without_backslash(p_)) != qd::kStatusOk)
        flash_row2(env_, text_line(env_, kCannotRemoveLine) + without_backslash(p_), kEndColumn, kOneSecond);
}

// The utility on P's list goes to M's, with its settings; on another list
// it goes back to that list's directory.
void ProgramMove::follow_the_selected_list() {
    if (on_programs_list_) {
        select_drive_of(m_);
        qd::fl_change_dir(env_.fs, without_backslash(m_));
        env_.ss.selected_path = m_;
        qd::store::set_current_path(env_.ss, m_);
        qd::store::read_both_copies(env_.fs, env_.ss);
        return;
    }
    // Where the selected list is, also when its path names a current
    // directory that the change to P's root moved.
    std::string current = is_current_form(env_.ss.selected_path) && !selected_dir_.empty()
                              ? lower_ascii(selected_dir_)
                              : lower_ascii(env_.ss.selected_path);
    select_drive_of(current);
    if (!current.empty()) qd::fl_change_dir(env_.fs, directory_name(current));
}

}  // namespace

MoveOutcome move_programs(IndexListEnv& env, const std::string& p, const std::string& m) {
    return ProgramMove(env, p, m).run();
}

}  // namespace qd::setup
