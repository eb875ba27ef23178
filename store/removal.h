// Removing files from the index, crash-safe: the register records of the
// chosen files get their removal mark, the control record counts them, in
// three phases that the state letter announces, so that a run stopped
// anywhere is completed at the next start:
//   a  nothing in progress;
//   y  the removal list qdutmp.qdx is written, records are being marked;
//   v  marks and control record are written, only the list is left to delete.
// The letter switches are the commit points; every step keeps its place
// between them.
//
// qdutmp.qdx: the file numbers to remove, 16-bit little-endian each, in the
// order they were chosen; no header (at most 1000 bytes are read, a trailing
// odd byte is ignored).
// qdutcnt.qdx: beside it while the letter is y or v, the 16-bit little-endian
// files_removed the control record held before the run, so that a run
// completed at a later start, however often it is stopped, sets the count to
// that value plus the files it marks instead of counting them again. A list
// left by a program that does not write it is counted on top of the record's
// count.
//
// The run in the removal holds its list open, read/write and deny-write, from
// before the switch to y until the list is deleted in phase v: a sign of
// life that ends with its process, however that ends. A start that finds y or
// v completes the removal only once it holds the list itself; while another
// run holds it, the start waits as for a busy list and then gives up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_layer.h"
#include "core/result.h"
#include "core/status.h"
#include "store/state_letter.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct StoreState;

constexpr size_t kRemovalMax = 64;              // files one run from the menu removes
constexpr uint16_t kRemovalListReadMax = 1000;  // bytes of the list a completion reads

// The bytes of a removal list for these file numbers, in this order.
std::string encode_removal_list(const std::vector<uint16_t>& files);
// The file numbers of a removal list's bytes as a completion reads them: the
// first kRemovalListReadMax bytes at most. False when those end in an odd
// byte, which is not read.
bool decode_removal_list(std::string_view bytes, std::vector<uint16_t>& files);

// Where a removal stopped, for the report of its failure.
enum class RemovalPhase : uint8_t {
    kNone,        // it has not failed
    kBefore,      // before the letter left a: nothing was removed
    kMarking,     // at y: the next start (or qdadmin recover) completes it
    kMarked,      // at v: the same
    kRefused,     // the letter was not a (another run's removal or change): nothing was touched
    kUnderWay,    // a completion found another run still in its removal (holding the list)
};

// One removal, on the selected index list, with the working copy of its
// control record. A run from the menu is begin, mark, finish; a start that
// finds the letter y or v completes the stopped one with recover.
class Removal {
public:
    // `quiet`: a completion at start-up, which reports no file error.
    Removal(FrameState& fs, StoreState& ss, bool quiet);
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;

    // With the letter a: writes the list of these file numbers (the first 64,
    // in this order), switches a -> y and writes the count. Any other letter
    // is left alone, and so are the list and count that may be another run's
    // (status 3 and the state's message). On a failure the letter stays a
    // and the register is untouched.
    Status begin(const std::vector<uint16_t>& files);
    // Phase y: marks the record of every file of the list removed (entries
    // naming no record of the register are passed over) and counts them in
    // the working copy. On a failure the letter stays y.
    Status mark();
    // qd3time and the control record written, y -> v, the list and the count
    // deleted, v -> a; the busy state is 1 then. On a failure before v the
    // letter stays y, after it v.
    Status finish();

    // At start-up, for state 25 (y: from the marking on) or 22 (v: only the
    // list is left); any other state has nothing to complete. Silent. First
    // the list is held; `under_way` tells that another run still held it
    // after the wait (nothing done, status 1, the message of a list being
    // changed). Then the letter and the control record are taken as they are
    // now, since that run may have ended the removal meanwhile.
    Status recover(int state, bool& under_way);

    // The text a refused switch or state gave (empty when none), for the
    // caller to show.
    const std::string& message() const { return message_; }
    // Where the last failing step stopped, and what failed: the file (its
    // DOS path), the operation and the cause.
    RemovalPhase stopped_in() const { return phase_; }
    const Result& failure() const { return failure_; }

private:
    std::string file(std::string_view name) const;
    Status switch_letter(int from, int to);
    Status write_list();
    Status hold_list();
    bool take_over_list();
    void read_list();
    void read_count();
    Status write_count();
    uint16_t marked_before();
    void count_from_disk();
    Status save_record();
    Status drop_list();
    void report(int kind, std::string_view name);
    // Notes the failure of a step on `name` in `phase` and gives its status.
    Status failed(Status st, RemovalPhase phase, std::string_view name);
    // The letter the removal is at now, as its phase.
    RemovalPhase phase_now() const;

    FrameState& fs_;
    StoreState& ss_;
    bool quiet_;
    std::vector<uint16_t> files_;
    OpenFile list_;              // the removal list while it is held
    uint16_t base_ = 0;          // files_removed before this removal
    bool count_written_ = false; // qdutcnt.qdx holds base_
    std::string message_;
    RemovalPhase phase_ = RemovalPhase::kNone;
    Result failure_;
};

// Whether another run holds the removal list of the list in `dir`: its
// removal is alive. A stopped removal's list is nobody's.
bool removal_list_held(std::string_view dir);

// The completion at start-up (Removal::recover). `under_way`, when given,
// tells that another run is still in the removal; `why`, when given, gets
// what failed (the failure of Removal, with its phase in `phase`).
Status recover_removal(FrameState& fs, StoreState& ss, int state, bool* under_way = nullptr,
                       Result* why = nullptr, RemovalPhase* phase = nullptr);

}  // namespace qd::store
