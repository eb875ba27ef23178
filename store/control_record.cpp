/*
 * Gives access to the words and special characters of the control record and moves the record
 * between memory and its file. Readers open the file deny-none; writers open it deny-all, and wait
 * for a busy file only if the record they write is in network mode. write_control_record replaces
 * the whole file content, while update_control_record reads the record again under its lock and
 * lays only the caller's changes over it. Short reads and short writes count as failures
 * throughout.
 */
#include "store/control_record.h"

#include <algorithm>
#include <string>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/le_words.h"
#include "core/messages.h"
#include "store/shared_open.h"

namespace qd::store {

// A name's position is its word number, and cr_find_name turns that position straight into a Cw.
// An entry put in or taken out would shift all later names onto the wrong words; "control_word",
// for instance, must stay at 38.
const std::array<std::string_view, kNamedWordCount> kControlWordNames = {
    "unused0",  "unused1",    "unused2",   "unused3",      "fil_exist",  "unused5",
    "indxfil",  "indx0rec",   "indx1rec",  "unused9",      "unused10",   "fodxtrec",
    "unused12", "unused13",   "unused14",  "unused15",     "unused16",   "unused17",
    "version",  "files_removed", "fnop",   "unused21",     "fnop_files", "unused23",
    "memsiz",   "hdisks",     "fdisks",    "wpused",       "cpused",     "ilocn",
    "rel_no",   "color1",     "color2",    "color3",       "color4",     "misc",
    "yesvalue", "novalue",    "control_word", "qdntime",   "qd0time",    "max_files",
    "currelno", "qd1time",    "qd2time",   "qd3time",      "qd4time",    "qd9time",
    "qddtime",  "qditime",    "qdmtime",   "max_users",    "qd11high",   "qd11low",
    "wrdgap",   "ctr12",      "features",  "wordwrap",     "dispmode",   "parenchr",
    "wildcard", "sch1",       "sch2",      "sch3",         "sch4",       "sch5",
    "sch6",     "sch7",       "sch8",      "sch9",         "sch10",      "sch11",
};

uint16_t cr_get(const ControlRecord& rec, Cw w) { return le_word(rec.bytes.data() + word_offset(w)); }

void cr_set(ControlRecord& rec, Cw w, uint16_t value) { put_le_word(rec.bytes.data() + word_offset(w), value); }

// For word numbers that come from outside the Cw names: past the last named word a read gives 0,
// and the setter below changes nothing. cr_get and cr_set do no such check.
uint16_t cr_get_index(const ControlRecord& rec, size_t index) {
    if (index >= kNamedWordCount) return 0;
    return cr_get(rec, static_cast<Cw>(index));
}

void cr_set_index(ControlRecord& rec, size_t index, uint16_t value) {
    if (index >= kNamedWordCount) return;
    cr_set(rec, static_cast<Cw>(index), value);
}

// The match is exact, case included. When the name is unknown, w keeps its old value, so the
// result must be looked at first.
bool cr_find_name(std::string_view name, Cw& w) {
    for (size_t i = 0; i < kNamedWordCount; ++i) {
        if (kControlWordNames[i] == name) {
            w = static_cast<Cw>(i);
            return true;
        }
    }
    return false;
}

// Characters are numbered from 1, so the byte at kSpecialCharBase itself belongs to none of them.
// A number out of range reads as 0 and is ignored when setting.
uint8_t cr_special_char(const ControlRecord& rec, size_t k) {
    if (k < 1 || k > kSpecialCharCount) return 0;
    return rec.bytes[kSpecialCharBase + k];
}

void cr_set_special_char(ControlRecord& rec, size_t k, uint8_t c) {
    if (k < 1 || k > kSpecialCharCount) return;
    rec.bytes[kSpecialCharBase + k] = c;
}

// The word holds two accepted keys, one in each byte: 0x5979 accepts both 'y' and 'Y'. Key 0 is
// ruled out first, because it would match a byte that is left at 0.
bool cr_is_yes(const ControlRecord& rec, uint8_t key) {
    return key != 0 && (key == cr_low(rec, Cw::yesvalue) || key == cr_high(rec, Cw::yesvalue));
}

bool cr_is_no(const ControlRecord& rec, uint8_t key) {
    return key != 0 && (key == cr_low(rec, Cw::novalue) || key == cr_high(rec, Cw::novalue));
}

// Takes at most one record's size from the data. With fewer bytes, the rest of the record keeps
// what it held before.
void cr_fill(ControlRecord& rec, const uint8_t* data, size_t count) {
    std::copy_n(data, std::min(count, kControlRecordSize), rec.bytes.begin());
}

namespace {

// Reads up to `want` bytes from the start of the file; DOS may deliver a
// read in pieces, so keep going until a read returns nothing more.
Status read_prefix(FrameState& fs, const OpenFile& h, uint8_t* buffer, uint16_t want, uint16_t& got) {
    got = 0;
    while (got < want) {
        uint16_t n = 0;
        Status st = fl_read(fs, h, buffer + got, static_cast<uint16_t>(want - got), n);
        if (st != kStatusOk) return st;
        // The end of the file is no error here: the status is still kStatusOk, and the caller must
        // compare `got` with what it wanted.
        if (n == 0) break;
        got = static_cast<uint16_t>(got + n);
    }
    return kStatusOk;
}

}  // namespace

// On kFailed `into` is untouched. On kReadFailed, which a file too short also gives, its first
// bytes may already be new while the others are old.
RecordResult read_control_record(FrameState& fs, std::string_view path, ControlRecord& into) {
    std::string name = file_in(path, kControlRecordName);
    OpenFile h;
    if (store_open_shared(fs, name, kControlBusyTag, dos::kRead | dos::kDenyNone, h) != kStatusOk)
        return RecordResult::kFailed;
    std::array<uint8_t, kControlRecordSize> buffer{};
    uint16_t got = 0;
    Status st = read_prefix(fs, h, buffer.data(), kControlRecordSize, got);
    // What was read before a failure still lands in the copy.
    cr_fill(into, buffer.data(), got);
    return st == kStatusOk && got == kControlRecordSize ? RecordResult::kOk : RecordResult::kReadFailed;
}

namespace {

// qd1.qdx opened deny-all for a write: through the busy wait when the record
// being written is in network mode, else failing at once on a locked file.
Status open_for_writing(FrameState& fs, const std::string& name, const ControlRecord& from, uint8_t access,
                        OpenFile& h) {
    // Deny-all keeps other programs from reading a half-written record, and in
    // update_control_record from changing it between the read and the write.
    const uint8_t mode = access | dos::kDenyAll;
    return (cr_get(from, Cw::control_word) & kCwNetworkMode) ? store_open_shared(fs, name, kControlBusyTag, mode, h)
                                                             : fl_open(fs, name, mode, h);
}

// The whole record written at the file's position, and the file closed. A
// short write (full disk) is a failure, not a success with fewer bytes.
RecordResult write_and_close(FrameState& fs, OpenFile& h, const ControlRecord& from) {
    uint16_t written = 0;
    Status st = fl_write(fs, h, from.bytes.data(), kControlRecordSize, written);
    // Closed before the checks, so the lock on the file ends whatever the write gave. A failing
    // close counts as a failed write.
    Status closed = h.close();
    if (st != kStatusOk || written != kControlRecordSize || closed != kStatusOk) return RecordResult::kFailed;
    return RecordResult::kOk;
}

}  // namespace

// Overwrites whatever others have stored since the caller read its copy; update_control_record is
// the one that keeps their changes.
RecordResult write_control_record(FrameState& fs, std::string_view path, const ControlRecord& from) {
    OpenFile h;
    if (open_for_writing(fs, file_in(path, kControlRecordName), from, dos::kWrite, h) != kStatusOk)
        return RecordResult::kFailed;
    return write_and_close(fs, h, from);
}

// Example: byte 10 was 1 in `before` and is 2 in `edited`, while another user has meanwhile set
// byte 20 of the file to 7. The file ends up with 2 at byte 10 and 7 at byte 20. Where both
// changed the same byte, this caller's value wins.
RecordResult update_control_record(FrameState& fs, std::string_view path, const ControlRecord& before,
                                   const ControlRecord& edited, ControlRecord& written) {
    OpenFile h;
    if (open_for_writing(fs, file_in(path, kControlRecordName), edited, dos::kReadWrite, h) != kStatusOk)
        return RecordResult::kFailed;
    ControlRecord now;
    uint16_t got = 0;
    if (read_prefix(fs, h, now.bytes.data(), kControlRecordSize, got) != kStatusOk || got != kControlRecordSize)
        return RecordResult::kReadFailed;
    // The comparison is with `before` and not with the file, since only that tells the caller's
    // own edits from the changes of others.
    for (size_t i = 0; i < kControlRecordSize; ++i)
        if (edited.bytes[i] != before.bytes[i]) now.bytes[i] = edited.bytes[i];
    uint32_t position = 0;
    // The read left the position behind the record; without going back, the write would add a
    // second copy after it.
    if (fl_seek(fs, h, 0, 0, dos::kSeekSet, position) != kStatusOk) return RecordResult::kFailed;
    RecordResult r = write_and_close(fs, h, now);
    // `written` receives the merged record, which can differ from `edited`, and only once it is on
    // disk.
    if (r == RecordResult::kOk) written = now;
    return r;
}

RecordResult peek_switches(FrameState& fs, std::string_view path, Switches& out) {
    // Cleared first, so that after a failure the caller sees network mode off and no yes keys
    // instead of old values.
    out = Switches{};
    std::string name = file_in(path, kControlRecordName);
    OpenFile h;
    if (store_open_shared(fs, name, kControlBusyTag, dos::kRead | dos::kDenyNone, h) != kStatusOk) {
        decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
        return RecordResult::kFailed;
    }
    // Both words lie within the first 78 bytes: one read covers them.
    constexpr uint16_t kNeed = word_offset(Cw::control_word) + 2;
    std::array<uint8_t, kNeed> buffer{};
    uint16_t got = 0;
    Status st = read_prefix(fs, h, buffer.data(), kNeed, got);
    // A file longer than a failed open but shorter than these bytes cannot answer, so no switch is
    // set from part of a record.
    if (st != kStatusOk || got < kNeed) return RecordResult::kFailed;
    ControlRecord rec;
    cr_fill(rec, buffer.data(), got);
    out.network_mode = (cr_get(rec, Cw::control_word) & kCwNetworkMode) != 0;
    out.yes_low = cr_low(rec, Cw::yesvalue);
    out.yes_high = cr_high(rec, Cw::yesvalue);
    return RecordResult::kOk;
}

// Only 0 and 1 are turned down; there is no upper bound, so a higher release number passes as
// well.
bool release_supported(const ControlRecord& rec) {
    uint16_t r = cr_get(rec, Cw::rel_no);
    return r != 0 && r != 1;
}

}  // namespace qd::store
