// The activity file qd13.qdx in the program directory: one 4-byte record per
// user slot (the user's position in the users list, from 0), telling which
// program of the suite that user runs. The utility registers itself with `u`
// before its work and `x` when it leaves, and reads the other records to
// refuse work while another user indexes, cleans or lists, and to notice the
// same user on a second workstation.
//   record n at byte 4*n, no header:
//   0  2  program code (0 none, 1000 indexing, 2000 search, 3000 clean-up,
//         4000 word list, 5000 this utility, 9999 another letter)
//   2  2  change counter: every rewrite stores the old value + 1
// Words are little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct StoreState;

constexpr std::string_view kActivityBusyTag = "[qd13]";
constexpr size_t kActivityRecordSize = 4;

constexpr uint16_t kCodeIdle = 0;
constexpr uint16_t kCodeIndexing = 1000;
constexpr uint16_t kCodeSearch = 2000;
constexpr uint16_t kCodeCleaning = 3000;
constexpr uint16_t kCodeListing = 4000;
constexpr uint16_t kCodeUtility = 5000;
constexpr uint16_t kCodeOther = 9999;

struct ActivityRecord {
    uint16_t code = 0;
    uint16_t counter = 0;
    bool operator==(const ActivityRecord&) const = default;
};

// This run's part of the activity file.
struct ActivityState {
    uint16_t own_slot = 0;        // set by the administrator check
    ActivityRecord remembered;    // the record as this run last wrote it
    // Another workstation took the record over (status 15 was given): this
    // run writes nothing more, not even its idle record, which would
    // overwrite the new owner's.
    bool taken_over = false;
    // The run shows a sign of life for its record while the record says it
    // runs (qdutil does; docs/multi-workstation.md): a host lock on its slot's
    // byte of qd13.lck beside the activity file, which the host drops when
    // the process ends. A changing qdadmin command tells by it a record of a
    // run that is still there from one left over by a run that stopped.
    bool signs_life = false;
};

// The sign-of-life file beside the activity file `activity_file`.
std::string life_sign_file(std::string_view activity_file);

// What the check for other users needs to know of the run and its users.
struct ActivityPeers {
    bool network_mode = false;
    uint8_t yes_low = 0, yes_high = 0;    // the control record's yesvalue
    std::string own_user;
    // The name at position `slot` (from 0) of the current users list; false
    // when the list cannot be loaded or has no such entry.
    std::function<bool(uint16_t slot, std::string& name)> slot_user;
    // Whether two user names are the same person's.
    std::function<bool(std::string_view a, std::string_view b)> same_name;
};

uint16_t activity_code(char letter);

// Record `slot` from the bytes of an activity file; false when the file is
// too short to hold it.
bool activity_record_at(std::string_view bytes, uint16_t slot, ActivityRecord& out);

// The activity text shown to other users for a code ("" for none).
Msg activity_message(uint16_t code, bool& has_text);

// Registers this run under `letter` in its slot of the activity file of the
// program directory of `index_path` (then of the same path on the index
// list's drive). With `check_others`, a start, a record with a sign of life
// of another run is taken over only where the program's decision says so
// (Decisions::take_over_running_utility). A run that signs life holds its
// sign while its record says `u` and lets it go with `x`.
// Status: 0 registered; 1 refused, another user is active, or the same
// user's running utility was not taken over (the reason has been shown);
// 2 the activity file cannot be used (shown);
// 15 the record was changed by another workstation since this run wrote it
// (only when `check_others` is not set; nothing is written).
Status register_activity(FrameState& fs, std::string_view index_path, ActivityState& as,
                         const ActivityPeers& peers, char letter, bool check_others);

// The check of register_activity on an open activity file: true when
// another user indexes, cleans, lists or runs the utility (shown), or the
// same user's record is there and the user chose not to go on.
bool any_other_user_active(FrameState& fs, dos::Handle h, const ActivityPeers& peers);

// The start-up wait on the state letter of `index_path`: while the list is
// being changed (any state but a, b, m or z) it waits up to a minute in
// pauses of 500 hundredths, showing the busy status; state m is waited for
// without a limit, in the same pauses. 0 when the wait ended; 1 when a key
// ended a wait on state m (the start is refused); kStateFileMissing at once
// when the list has no state file. The callers query the state again.
Status wait_for_free_index_list(FrameState& fs, StoreState& ss, std::string_view index_path);

}  // namespace qd::store
