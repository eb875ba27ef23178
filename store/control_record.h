// The control record qd1.qdx: 200 bytes, 72 named little-endian 16-bit words
// followed by a 56-byte area that other programs of the suite maintain. This
// is the one definition of its layout; every module and the restricted field
// editor address the words through it. Bytes this system does not interpret
// are kept exactly as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr size_t kControlRecordSize = 200;
constexpr size_t kNamedWordCount = 72;
constexpr size_t kBinaryOffset = 144;       // the 56-byte area "binary"
constexpr size_t kBinarySize = kControlRecordSize - kBinaryOffset;
constexpr std::string_view kControlBusyTag = "[qd1]";

// Word i lies at byte offset 2*i; the order is the record's own.
enum class Cw : uint8_t {
    unused0, unused1, unused2, unused3, fil_exist, unused5, indxfil, indx0rec, indx1rec,
    unused9, unused10, fodxtrec, unused12, unused13, unused14, unused15, unused16, unused17,
    version, files_removed, fnop, unused21, fnop_files, unused23, memsiz, hdisks, fdisks,
    wpused, cpused, ilocn, rel_no, color1, color2, color3, color4, misc, yesvalue, novalue,
    control_word, qdntime, qd0time, max_files, currelno, qd1time, qd2time, qd3time, qd4time,
    qd9time, qddtime, qditime, qdmtime, max_users, qd11high, qd11low, wrdgap, ctr12,
    features, wordwrap, dispmode, parenchr, wildcard, sch1, sch2, sch3, sch4, sch5, sch6,
    sch7, sch8, sch9, sch10, sch11,
};
static_assert(static_cast<size_t>(Cw::sch11) + 1 == kNamedWordCount);
static_assert(2 * kNamedWordCount == kBinaryOffset);

// The names of the 72 words in record order (the restricted field editor
// shows them as four columns of 18).
extern const std::array<std::string_view, kNamedWordCount> kControlWordNames;
constexpr std::string_view kBinaryName = "binary";

constexpr size_t word_offset(Cw w) { return 2 * static_cast<size_t>(w); }

// control_word bits.
constexpr uint16_t kCwCriticalErrorHandler = 0x0001;
constexpr uint16_t kCwNetworkMode = 0x0008;
constexpr uint16_t kCwBreakHandler = 0x0040;
// misc bit 0: direct screen output off.
constexpr uint16_t kMiscNoDirectVideo = 0x0001;
// fodxtrec marks the data of menus A and T as present.
constexpr uint16_t kFodxtrecMark = 0xFFAA;
// The special character table: entries 1..16 at bytes 126..141.
constexpr size_t kSpecialCharCount = 16;
constexpr size_t kSpecialCharBase = 125;

struct ControlRecord {
    std::array<uint8_t, kControlRecordSize> bytes{};
};

uint16_t cr_get(const ControlRecord& rec, Cw w);
void cr_set(ControlRecord& rec, Cw w, uint16_t value);
// By index 0..71 (the restricted field editor); an index out of range reads 0
// and writes nothing.
uint16_t cr_get_index(const ControlRecord& rec, size_t index);
void cr_set_index(ControlRecord& rec, size_t index, uint16_t value);
// Looks a name up in the table; false if it is not one of the 72.
bool cr_find_name(std::string_view name, Cw& w);
// Low and high byte of a two-character word (yesvalue, novalue, parenchr, ...).
inline uint8_t cr_low(const ControlRecord& rec, Cw w) { return rec.bytes[word_offset(w)]; }
inline uint8_t cr_high(const ControlRecord& rec, Cw w) { return rec.bytes[word_offset(w) + 1]; }
// Entry k (1..16) of the special character table; 0 = empty. Out of range: 0 / ignored.
uint8_t cr_special_char(const ControlRecord& rec, size_t k);
void cr_set_special_char(ControlRecord& rec, size_t k, uint8_t c);

// True when `key` is one of the two "yes" characters (a 0 byte never matches).
bool cr_is_yes(const ControlRecord& rec, uint8_t key);
bool cr_is_no(const ControlRecord& rec, uint8_t key);

// Fills the record from the first `count` bytes given (at most 200); the
// bytes beyond stay as they were.
void cr_fill(ControlRecord& rec, const uint8_t* data, size_t count);

// What a read or write of qd1.qdx came to, in numbers of its own: its 2 is
// a file that could not be used, where a status word's 2 says a failure was
// already reported. The numbers are those the record's readers always gave.
enum class RecordResult : uint16_t {
    kOk = 0,
    kReadFailed = 1,   // reading failed or the file holds fewer than 200 bytes
    kFailed = 2,       // the file cannot be opened, or the write failed
};

// Reads the whole record from path + qd1.qdx into `into` (deny-none, waiting
// while the file is busy). kOk; kFailed the file cannot be opened;
// kReadFailed reading failed or the file holds fewer than 200 bytes. A short record is damaged: taken
// as sound, the next write would make it a whole record with zeros where the
// other programs of the suite keep their values. The bytes read still land
// in `into`.
RecordResult read_control_record(FrameState& fs, std::string_view path, ControlRecord& into);
// Writes the whole record over the first 200 bytes of path + qd1.qdx,
// write-only and deny-all; through the busy wait when the record being
// written is in network mode, else failing at once on a locked file. The file
// is never created or shortened. kOk, or kFailed on any failure.
RecordResult write_control_record(FrameState& fs, std::string_view path, const ControlRecord& from);
// A change made on a copy read earlier, written over the record as it is
// now: path + qd1.qdx opened for reading and writing, deny-all (the busy wait
// as for the write), read whole, each byte in which `edited` differs from
// `before` put in, and written back, so that what another program wrote
// meanwhile stays. `written` then holds the record as it stands on disk.
// Nothing is written when the record cannot be read whole (kReadFailed) or
// opened (kFailed); kFailed also for a failed write.
RecordResult update_control_record(FrameState& fs, std::string_view path, const ControlRecord& before,
                                   const ControlRecord& edited, ControlRecord& written);

// The two switches read before the full record (user identification).
struct Switches {
    bool network_mode = false;
    uint8_t yes_low = 0, yes_high = 0;
};
// kOk, or kFailed after any failure (an open failure has been shown as a file
// error); on failure the switches are all 0.
RecordResult peek_switches(FrameState& fs, std::string_view path, Switches& out);

// rel_no 0 and 1 are index lists older than the supported format.
bool release_supported(const ControlRecord& rec);

}  // namespace qd::store
