#include "store/activity.h"

#include <array>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/le_words.h"
#include "store/busy_wait.h"
#include "store/locate.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/store_state.h"

namespace qd::store {
namespace {

constexpr uint8_t kActivityOpenMode = dos::kReadWrite | dos::kDenyWrite;
constexpr uint16_t kCheckedCodes[] = {kCodeIndexing, kCodeCleaning, kCodeListing, kCodeUtility};


// Up to 4 bytes from the current position; `got` tells how many came.
Status read_record(FrameState& fs, const OpenFile& h, std::array<uint8_t, kActivityRecordSize>& b, uint16_t& got) {
    b.fill(0);
    got = 0;
    // A read may bring fewer bytes than asked for; 0 bytes mean the end of the file, which is no
    // error here. Bytes not read stay 0 from the fill above.
    while (got < kActivityRecordSize) {
        uint16_t n = 0;
        Status st = fl_read(fs, h, b.data() + got, static_cast<uint16_t>(kActivityRecordSize - got), n);
        if (st != kStatusOk) return st;
        if (n == 0) break;
        got = static_cast<uint16_t>(got + n);
    }
    return kStatusOk;
}

// Slot of the first record with `code`; false when none has it.
bool find_code(FrameState& fs, const OpenFile& h, uint16_t code, uint16_t& slot) {
    if (fl_seek_to(fs, h, 0) != kStatusOk) return false;
    std::array<uint8_t, kActivityRecordSize> b{};
    // 16 bits on purpose: a slot is a position in the users list.
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        uint16_t got = 0;
        if (read_record(fs, h, b, got) != kStatusOk || got < kActivityRecordSize) return false;
        if (le_word(b.data()) == code) {
            slot = static_cast<uint16_t>(n);
            return true;
        }
    }
    return false;
}

// `name` is left as the path tried last, for the caller's error message. With f:\prog as the
// program directory and the index list on g:, the second attempt goes to g:\prog.
bool open_activity_file(FrameState& fs, std::string_view index_path, std::string& name, OpenFile& h) {
    std::string path = directory_form(index_path);
    std::string dir;
    bool found = program_directory(fs, path, dir) == kStatusOk;
    name = file_in(dir, kActivityFileName);
    if (found && busy_wait_open(fs, name, kActivityBusyTag, kActivityOpenMode, h) == kStatusOk) return true;
    // The same path on the index list's drive: a program directory on a
    // drive this workstation does not see.
    if (name.size() > 1 && name[1] == ':' && path.size() > 1 && path[1] == ':') name[0] = path[0];
    return busy_wait_open(fs, name, kActivityBusyTag, kActivityOpenMode, h) == kStatusOk;
}

}  // namespace

uint16_t activity_code(char letter) {
    switch (letter) {
        case 'x': return kCodeIdle;
        case 'i': return kCodeIndexing;
        case 's': return kCodeSearch;
        case 'c': return kCodeCleaning;
        case 'l': return kCodeListing;
        case 'u': return kCodeUtility;
        default: return kCodeOther;
    }
}

bool activity_record_at(std::string_view bytes, uint16_t slot, ActivityRecord& out) {
    size_t at = static_cast<size_t>(slot) * kActivityRecordSize;
    if (bytes.size() < at + kActivityRecordSize) return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    out.code = le_word(b);
    out.counter = le_word(b + 2);
    return true;
}

// Test `has_text` before using the result: without a text the returned message is only a filler.
Msg activity_message(uint16_t code, bool& has_text) {
    has_text = true;
    switch (code) {
        case kCodeIndexing: return Msg::IndexingActive;
        case kCodeCleaning: return Msg::CleaningActive;
        case kCodeListing: return Msg::ListingActive;
        case kCodeUtility: return Msg::UtilityActive;
        default: has_text = false; return Msg::UtilityActive;
    }
}

bool any_other_user_active(FrameState& fs, const OpenFile& h, const ActivityPeers& peers) {
    if (!peers.network_mode) return false;
    for (uint16_t code : kCheckedCodes) {
        uint16_t slot = 0;
        if (!find_code(fs, h, code, slot)) continue;
        std::string name;
        if (!peers.slot_user || !peers.slot_user(slot, name)) name = fetch_message(90, Msg::Unknown);
        bool same = peers.same_name ? peers.same_name(name, peers.own_user) : name == peers.own_user;
        if (same) {
            // Also a record the same user left behind when a program ended
            // abnormally: the user may go on.
            if (decisions_of(fs).go_on_with_own_record(fs, fetch_message(90, Msg::You) + fetch_message(90, Msg::WorkingElsewhere),
                                                       fetch_message(90, Msg::ContinueQuestion), peers.yes_low,
                                                       peers.yes_high))
                continue;
            return true;
        }
        bool has_text = false;
        Msg activity = activity_message(code, has_text);
        std::string text = fetch_message(90, Msg::TheUser) + name + fetch_message(90, Msg::QuoteBlank);
        if (has_text) text += fetch_message(90, activity);
        decisions_of(fs).tell_message(fs, text);
        return true;
    }
    return false;
}

std::string life_sign_file(std::string_view activity_file) {
    size_t cut = activity_file.find_last_of("\\:");
    std::string dir(cut == std::string_view::npos ? std::string_view{} : activity_file.substr(0, cut + 1));
    return dir + std::string(kLifeSignName);
}

Status register_activity(FrameState& fs, std::string_view index_path, ActivityState& as,
                         const ActivityPeers& peers, char letter, bool check_others) {
    if (as.taken_over) {
        if (as.signs_life) dos::drop_life_sign();
        return kStatusTakenOver;
    }
    std::string name;
    OpenFile h;
    if (!open_activity_file(fs, index_path, name, h)) {
        decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
        return kStatusReported;
    }
    const uint16_t code = activity_code(letter);
    Status status = kStatusOk;
    bool checked_letter = letter == 'c' || letter == 'i' || letter == 'l' || letter == 'u';
    const std::string sign = life_sign_file(name);
    // A utility of this slot still running (on this or another workstation),
    // not one that stopped and left its record.
    if (check_others && letter == 'u' && dos::life_sign_held(sign, as.own_slot) &&
        !decisions_of(fs).take_over_running_utility(fs, name, as.own_slot))
        status = kStatusBusy;
    if (status == kStatusOk && check_others && checked_letter && any_other_user_active(fs, h, peers))
        status = kStatusBusy;

    const uint32_t offset = static_cast<uint32_t>(as.own_slot) * kActivityRecordSize;
    ActivityRecord old;
    if (status == kStatusOk) {
        std::array<uint8_t, kActivityRecordSize> b{};
        uint16_t got = 0;
        // A slot beyond the end reads short: its missing bytes count as 0.
        if (fl_seek_to(fs, h, offset) != kStatusOk || read_record(fs, h, b, got) != kStatusOk) {
            decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
            status = kStatusReported;
        }
        old = {le_word(b.data()), le_word(b.data() + 2)};
    }
    // The idle record is never written over a record this run no longer
    // owns: that would end the new owner's run in turn.
    bool compare = !check_others || letter == 'x';
    if (status == kStatusOk && compare && !(old == as.remembered)) {
        status = kStatusTakenOver;
        as.taken_over = true;
    }
    if (status == kStatusOk) {
        // 16-bit on purpose: the counter wraps at 65536.
        ActivityRecord now{code, static_cast<uint16_t>(old.counter + 1)};
        uint8_t b[kActivityRecordSize];
        put_le_word(b, now.code);
        put_le_word(b + 2, now.counter);
        uint16_t written = 0;
        if (fl_seek_to(fs, h, offset) != kStatusOk || fl_write(fs, h, b, kActivityRecordSize, written) != kStatusOk ||
            written != kActivityRecordSize) {
            decisions_of(fs).tell_file_error(fs, kFileNotSaved, name, false);
            status = kStatusReported;
        } else {
            as.remembered = now;
            if (as.signs_life && code == kCodeUtility) dos::hold_life_sign(sign, as.own_slot);
            if (as.signs_life && code == kCodeIdle) dos::drop_life_sign();
        }
    }
    if (status == kStatusTakenOver && as.signs_life) dos::drop_life_sign();
    if (h.close() != kStatusOk && status == kStatusOk) status = kStatusReported;
    return status;
}

Status wait_for_free_index_list(FrameState& fs, StoreState& ss, std::string_view index_path) {
    BoundedWait busy(fs, WaitKind::kIndexListBusy, kBusyPause);
    // State m: another program holds the list for a while; waited for in
    // the same pauses under a bound of its own (none of its own by default), and a
    // key gives the start up.
    BoundedWait held(fs, WaitKind::kIndexListHeld, kBusyPause);
    for (;;) {
        int state = 0;
        std::string message;
        // Nothing to wait for where there is no state file at all.
        if (query_state(fs, ss, index_path, state, message) == kStateFileMissing) return kStateFileMissing;
        if (lists_readable(state)) break;
        // A removal that was stopped (its list held by nobody) is no change
        // under way: the start completes it, and waiting cannot help.
        if (removal_stopped(state) && !removal_list_held(directory_form(index_path))) break;
        if (state == kStateHeld) {
            if (held.pause_again({}, true)) continue;
            if (held.given_up()) return kStatusBusy;
            break;
        }
        if (!busy.pause_again()) break;
    }
    return kStatusOk;
}

}  // namespace qd::store
