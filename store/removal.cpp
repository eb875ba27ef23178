#include "store/removal.h"

#include <algorithm>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/le_words.h"
#include "core/messages.h"
#include "store/busy_wait.h"
#include "store/control_record.h"
#include "store/file_bytes.h"
#include "store/file_register.h"
#include "store/state_letter.h"
#include "store/store_state.h"

namespace qd::store {

namespace {

// Creates (truncating) the file with exactly these bytes: 0, or the status
// of the step that failed (a short write, a full disk, gives 100 + 39).
Status write_small_file(FrameState& fs, const std::string& path, const uint8_t* bytes, uint16_t count) {
    return write_whole_file(fs, path, std::string_view(reinterpret_cast<const char*>(bytes), count));
}

// Reads at most `limit` bytes from the start; a file that cannot be opened
// or read gives no bytes.
uint16_t read_small_file(FrameState& fs, const std::string& path, uint8_t* bytes, uint16_t limit) {
    std::string got;
    if (read_whole_file(fs, path, limit, got) != kStatusOk) return 0;
    std::copy(got.begin(), got.end(), bytes);
    return static_cast<uint16_t>(got.size());
}

// How the list is held: the holder may read and write it, nobody else may
// write it, so a second holder's open is refused with a sharing violation.
constexpr uint8_t kHoldMode = dos::kReadWrite | dos::kDenyWrite;

bool sharing_violation(uint16_t error) {
    return error == dos::kSharingViolation ||
           (error == dos::kAccessDenied && dos::extended_error() == dos::kSharingViolation);
}

uint16_t files_removed(const StoreState& ss) { return cr_get(ss.working, Cw::files_removed); }
uint16_t fil_exist(const StoreState& ss) { return cr_get(ss.working, Cw::fil_exist); }

}  // namespace

std::string encode_removal_list(const std::vector<uint16_t>& files) {
    std::string bytes(2 * files.size(), '\0');
    for (size_t i = 0; i < files.size(); ++i) put_le_word(bytes, 2 * i, files[i]);
    return bytes;
}

bool decode_removal_list(std::string_view bytes, std::vector<uint16_t>& files) {
    bytes = bytes.substr(0, kRemovalListReadMax);
    files.clear();
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        files.push_back(le_word(bytes, at));
    return bytes.size() % 2 == 0;
}

Removal::Removal(FrameState& fs, StoreState& ss, bool quiet) : fs_(fs), ss_(ss), quiet_(quiet) {}

std::string Removal::file(std::string_view name) const { return file_in(ss_.selected_path, name); }

void Removal::report(int kind, std::string_view name) {
    if (!quiet_) decisions_of(fs_).tell_file_error(fs_, kind, name, true);
}

Status Removal::failed(Status st, RemovalPhase phase, std::string_view name) {
    phase_ = phase;
    Result r = fl_last_failure(fs_, st);
    if (r.is_ok()) {
        // No call failed: a short write (a full disk) or bytes that are not sound.
        const Cause cause = is_dos_status(st) ? cause_of(dos_error_of(st), 0) : Cause::kDamaged;
        r = Result::failure(st, Operation::kWrite, file(name), cause == Cause::kOther ? Cause::kDamaged : cause);
    } else if (r.file().empty()) {
        r = r.with_file(file(name));
    }
    failure_ = r;
    return st;
}

Status Removal::switch_letter(int from, int to) {
    return switch_state(fs_, ss_, ss_.selected_path, from, to, message_);
}

Status Removal::write_list() {
    return write_whole_file(fs_, file(kRemovalListName), encode_removal_list(files_));
}

Status Removal::hold_list() {
    return fl_open(fs_, file(kRemovalListName), kHoldMode, list_);
}

bool removal_list_held(std::string_view dir) {
    dos::Handle h = 0;
    uint16_t error = dos::open_file(file_in(dir, kRemovalListName), fl_effective_open_mode(kHoldMode), h);
    if (error == dos::kOk) dos::close_file(h);
    return sharing_violation(error);
}

// The start's hold on a stopped run's list. While another run holds it, it
// is refused with a sharing violation: waited for as for a busy list, false
// once the wait is over. A list that is not there, or that cannot be opened
// for another reason, is nobody's sign of life: true without a hold.
bool Removal::take_over_list() {
    const std::string name = file(kRemovalListName);
    BoundedWait wait(fs_, WaitKind::kIndexListBusy, kBusyPause);
    for (;;) {
        dos::Handle h = 0;
        uint16_t error = dos::open_file(name, fl_effective_open_mode(kHoldMode), h);
        if (error == dos::kOk) list_.adopt(fs_, h);
        if (!sharing_violation(error)) return true;
        if (!wait.pause_again()) return false;
    }
}

// From the held list when there is one; a list that is not held is read as
// before the hold (one that cannot be opened or read is an empty list).
void Removal::read_list() {
    uint8_t bytes[kRemovalListReadMax];
    uint16_t got = 0;
    if (list_.is_open()) {
        uint32_t at = 0;
        if (fl_seek(fs_, list_, 0, 0, dos::kSeekSet, at) != kStatusOk ||
            fl_read(fs_, list_, bytes, kRemovalListReadMax, got) != kStatusOk)
            got = 0;
    } else {
        got = read_small_file(fs_, file(kRemovalListName), bytes, kRemovalListReadMax);
    }
    decode_removal_list(std::string_view(reinterpret_cast<const char*>(bytes), got), files_);
}

// No whole count file (a run stopped while writing it, or begun by an older
// program): the record as it is now is this run's base.
void Removal::read_count() {
    uint8_t bytes[2];
    count_written_ = read_small_file(fs_, file(kRemovalCountName), bytes, 2) == 2;
    base_ = count_written_ ? le_word(bytes) : files_removed(ss_);
}

// A count only partly written would be taken for another; none is safer.
Status Removal::write_count() {
    uint8_t bytes[2];
    put_le_word(bytes, base_);
    Status st = write_small_file(fs_, file(kRemovalCountName), bytes, 2);
    if (st != kStatusOk) fl_delete(fs_, file(kRemovalCountName));
    return st;
}

// How many files of the list carry the removal mark already: another run
// removed them after this one showed its grid. They are marked again (which
// changes nothing) but must not be counted again, so the base goes down by
// their number. Asked once the letter is y and before this run marks any.
uint16_t Removal::marked_before() {
    OpenRegister reg;
    if (open_register(fs_, ss_.selected_path, dos::kRead | dos::kDenyNone, fil_exist(ss_), reg) != kStatusOk) return 0;
    uint16_t n = 0;
    for (uint16_t k : files_)
        if (is_marked_removed(fs_, reg, k)) ++n;
    close_register(fs_, reg);
    return n;
}

// The count is taken from qd1.qdx as it is on disk once the letter is y, not
// from the copy read at start: another run on this index list may have
// removed files since, and the letter y keeps every other removal out from
// here on. A stop between the switch and the count file is safe: nothing is
// marked yet, so the completion's own counting starts from the right figure.
Status Removal::begin(const std::vector<uint16_t>& files) {
    message_.clear();
    phase_ = RemovalPhase::kNone;
    failure_ = Result::ok();
    // While the letter is not a, the list and the count may be another run's,
    // in the middle of its removal on this index list: touch neither.
    int state = 0;
    query_state(fs_, ss_, ss_.selected_path, state, message_);
    if (state != kStateFree) {
        failure_ = Result::failure(kSwitchNotCurrent, Operation::kStateQuery, ss_.selected_path, Cause::kBusy);
        phase_ = RemovalPhase::kRefused;
        return kSwitchNotCurrent;
    }
    files_.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), kRemovalMax)));
    // A count left behind by a run stopped before its switch would be taken for this one's.
    fl_delete(fs_, file(kRemovalCountName));
    fl_clear_failure(fs_);
    Status st = write_list();
    if (st != kStatusOk) {
        report(kFileNotSaved, kRemovalListName);
        return failed(st, RemovalPhase::kBefore, kRemovalListName);
    }
    st = hold_list();
    if (st != kStatusOk) {
        report(kFileMissingOrDamaged, kRemovalListName);
        return failed(st, RemovalPhase::kBefore, kRemovalListName);
    }
    st = switch_letter(kStateFree, kStateRemovalMarking);
    if (st == kSwitchNotCurrent) {
        // Another run switched the letter first: its removal or change, not this one's.
        failure_ = Result::failure(st, Operation::kStateSwitch, ss_.selected_path, Cause::kBusy);
        phase_ = RemovalPhase::kRefused;
        return st;
    }
    if (st != kStatusOk) return failed(st, RemovalPhase::kBefore, state_file_name(letter_of_state(kStateFree)));
    count_from_disk();
    return st;
}

// Once the letter is y: the base from the record on disk less the files of
// the list another run removed already, written down as the count.
void Removal::count_from_disk() {
    ControlRecord on_disk;
    if (read_control_record(fs_, ss_.selected_path, on_disk) == RecordResult::kOk) ss_.working = on_disk;
    // 16-bit on purpose: the record's counter wraps as it always did.
    base_ = static_cast<uint16_t>(files_removed(ss_) - marked_before());
    count_written_ = write_count() == kStatusOk;
}

Status Removal::mark() {
    // Written down before the first mark, a later stop cannot count the files again.
    if (!count_written_) count_written_ = write_count() == kStatusOk;
    fl_clear_failure(fs_);
    ControlRecord& cr = ss_.working;
    OpenRegister reg;
    uint16_t marked = 0;
    Status st = kStatusOk;
    for (uint16_t k : files_) {
        // Entry 0 or one past the register names no record of it.
        if (k == 0 || k > fil_exist(ss_)) continue;
        if (!reg.file.is_open()) st = open_register(fs_, ss_.selected_path, dos::kReadWrite | dos::kDenyNone, fil_exist(ss_), reg);
        if (st == kStatusOk) st = mark_removed(fs_, reg, k);
        if (st != kStatusOk) break;
        ++marked;
        // 16-bit on purpose: the record's counter wraps as it always did.
        cr_set(cr, Cw::files_removed, static_cast<uint16_t>(base_ + marked));
    }
    Status closed = close_register(fs_, reg);
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) {
        report(kFileMissingOrDamaged, kFileRegisterName);
        return failed(st, RemovalPhase::kMarking, kFileRegisterName);
    }
    cr_set(cr, Cw::files_removed, static_cast<uint16_t>(base_ + marked));
    return kStatusOk;
}

Status Removal::save_record() {
    dos::FindData fd;
    if (fl_find_first(fs_, file(kFileRegisterName), 0, fd) == kStatusOk) cr_set(ss_.working, Cw::qd3time, fd.time);
    fl_clear_failure(fs_);
    if (write_control_record(fs_, ss_.selected_path, ss_.working) == RecordResult::kOk) return kStatusOk;
    report(kFileNotSaved, kFileRegisterName);
    // No call failed: the disk took less than the record (a short write).
    const bool short_write = fl_last_failure(fs_, kStatusReported).is_ok();
    failed(short_write ? status_from_dos(dos::kDiskFull) : kStatusReported, RemovalPhase::kMarking, kControlRecordName);
    return kStatusReported;
}

// Phase v: only the list is left. A file held open cannot be deleted, so
// the hold ends here, with the letter v already saying that a completion
// has nothing left to count.
Status Removal::drop_list() {
    list_.close();
    fl_delete(fs_, file(kRemovalListName));
    fl_delete(fs_, file(kRemovalCountName));
    fl_clear_failure(fs_);
    Status st = switch_letter(kStateRemovalMarked, kStateFree);
    if (st == kStatusOk) ss_.state = kStateFree;
    else failed(st, RemovalPhase::kMarked, state_file_name(letter_of_state(kStateRemovalMarked)));
    return st;
}

Status Removal::finish() {
    Status st = save_record();
    if (st != kStatusOk) return st;
    fl_clear_failure(fs_);
    st = switch_letter(kStateRemovalMarking, kStateRemovalMarked);
    if (st != kStatusOk) return failed(st, RemovalPhase::kMarking, state_file_name(letter_of_state(kStateRemovalMarking)));
    return drop_list();
}

Status Removal::recover(int state, bool& under_way) {
    under_way = false;
    if (!removal_stopped(state)) return kStatusOk;
    phase_ = RemovalPhase::kNone;
    failure_ = Result::ok();
    if (!take_over_list()) {
        under_way = true;
        message_ = fetch_message(90, Msg::IndexBeingProcessed);
        phase_ = RemovalPhase::kUnderWay;
        failure_ = Result::failure(kStatusBusy, Operation::kBusyWait, file(kRemovalListName), Cause::kBusy);
        return kStatusBusy;
    }
    query_state(fs_, ss_, ss_.selected_path, state, message_);
    message_.clear();
    ControlRecord on_disk;
    if (read_control_record(fs_, ss_.selected_path, on_disk) == RecordResult::kOk) ss_.working = ss_.reference = on_disk;
    if (state == kStateRemovalMarked) return drop_list();
    if (state != kStateRemovalMarking) return kStatusOk;
    read_list();
    read_count();
    Status st = mark();
    return st == kStatusOk ? finish() : st;
}

Status recover_removal(FrameState& fs, StoreState& ss, int state, bool* under_way, Result* why,
                       RemovalPhase* phase) {
    Removal removal(fs, ss, true);
    bool held_elsewhere = false;
    Status st = removal.recover(state, held_elsewhere);
    if (under_way != nullptr) *under_way = held_elsewhere;
    if (why != nullptr) *why = removal.failure();
    if (phase != nullptr) *phase = removal.stopped_in();
    return st;
}

}  // namespace qd::store
