// The file register qd3.qdx: one fixed record of 21 bytes for every file ever
// indexed, no header; record k (the file number, from 1) starts at 21*(k-1).
// The control record's fil_exist says how many records count.
//   0   1   name length 0..13; 0 marks the file removed from the index
//   1   13  name characters (as many as the length says)
//   14  4   kept as found (written by other programs of the suite)
//   18  2   directory: offset of its entry in qd4.qdx, little-endian
//   20  1   kept as found
// This system never appends or deletes records: it writes the register whole
// only when it lays out a new index list, and otherwise changes records in
// place, each read whole and written back whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr size_t kRegisterRecordSize = 21;
constexpr size_t kRegisterNameMax = 13;
constexpr size_t kRegisterDirectoryAt = 18;   // the directory word

struct RegisterRecord {
    std::string name;                 // empty: removed
    std::array<uint8_t, 4> kept{};    // bytes 14..17
    uint16_t directory = 0;           // entry offset in qd4.qdx
    uint8_t kept_last = 0;            // byte 20
    // A removed record's name bytes as the removal left them (up to the
    // first zero byte); empty for a record that is not removed.
    std::string former_name;
    bool removed() const { return name.empty(); }
};

using RegisterBytes = std::array<uint8_t, kRegisterRecordSize>;
// Records lie in a buffer of them as in the file, one after the other.
static_assert(sizeof(RegisterBytes) == kRegisterRecordSize);

// False when the name is longer than 13 characters (nothing written). Name
// bytes behind the name are zero.
bool encode_register_record(const RegisterRecord& rec, RegisterBytes& out);
// A length byte above 13 is taken as 13, so a damaged record never reaches
// past its own 21 bytes.
RegisterRecord decode_register_record(const RegisterBytes& in);

// The name the first `size` bytes of a record show (its length byte and
// name characters, as the present-file window keeps them): a length above
// 13 is taken as 13, and nothing past the bytes given is read.
std::string stored_name(const uint8_t* rec, size_t size);

// The name-length byte as the record holds it. Above 13 the record is
// damaged: decode_register_record takes such a length as 13.
inline uint8_t stored_name_length(const RegisterBytes& rec) { return rec[0]; }

// The removal mark is the length byte 0 alone: the name bytes stay as they
// are, for the other programs of the suite that still read them.
inline bool has_removal_mark(const RegisterBytes& rec) { return rec[0] == 0; }
inline void set_removal_mark(RegisterBytes& rec) { rec[0] = 0; }

// Byte offset of record k (from 1), in 32 bits: the register reaches past 64 KB.
constexpr uint32_t register_offset(uint16_t k) { return uint32_t{kRegisterRecordSize} * (uint32_t{k} - 1); }

// Record k (from 1) of a register's bytes read from its start: false when
// the bytes do not hold it whole.
bool register_record_at(std::string_view bytes, uint16_t k, RegisterBytes& out);

// Creates dir + qd3.qdx holding exactly these records. 0; 2 when a record
// cannot be formed or there are more than 65535 (fil_exist is 16-bit); else
// the file layer's status of the create, write or close that failed (a short
// write on a full disk gives 100 + 39).
Status write_file_register(FrameState& fs, std::string_view dir,
                           const std::vector<RegisterRecord>& records);

// Reads the first `count` records of dir + qd3.qdx. 0; the file layer's
// status of the open or read that failed; 2 when the file holds fewer.
Status read_file_register(FrameState& fs, std::string_view dir, uint16_t count,
                          std::vector<RegisterRecord>& out);

// The register held open for a run of record changes: opened once, however
// many records the run reads or writes.
struct OpenRegister {
    OpenFile file;            // closes itself if close_register is not reached
    uint16_t fil_exist = 0;   // records 1..fil_exist are the register's
};

// Opens dir + qd3.qdx with the open-mode byte `mode` (no sharing bits: deny
// none). 0, or the file layer's status of the open.
Status open_register(FrameState& fs, std::string_view dir, uint8_t mode, uint16_t fil_exist, OpenRegister& reg);
// Closes it if open: 0, or the close's status.
Status close_register(FrameState& fs, OpenRegister& reg);

// Record k whole. A k of 0 or above fil_exist is refused (status 2) before
// the file is touched: nothing outside the register's records is read or
// written. 0, or the status of the seek, read or write that failed; a record
// the file does not hold whole reads as 100 + 30, and a short write is
// 100 + 29 (writing where nothing was read would append to the register).
Status read_register_record(FrameState& fs, OpenRegister& reg, uint16_t k, RegisterBytes& rec);
Status write_register_record(FrameState& fs, OpenRegister& reg, uint16_t k, const RegisterBytes& rec);
constexpr size_t kRegisterRecordsPerRead = 0xFFFF / kRegisterRecordSize;
// Records first + out.size() - 1 in one read, for a pass over many
// (at most kRegisterRecordsPerRead, what one DOS read takes). Refused
// (status 2) before the file is touched unless all of them lie in
// 1..fil_exist. 0, or the status of the seek or read; a register that ends
// before the last of them reads as 100 + 30. `whole` receives the number of
// records read whole, on a failure too.
Status read_register_records(FrameState& fs, OpenRegister& reg, uint16_t first, std::span<RegisterBytes> out,
                             size_t& whole);

// Sets the removal mark of record k: read whole, length byte 0, written back.
Status mark_removed(FrameState& fs, OpenRegister& reg, uint16_t k);
// Whether record k carries the removal mark already. False for a record that
// cannot be read or lies outside the register.
bool is_marked_removed(FrameState& fs, OpenRegister& reg, uint16_t k);

// Every record of the open register whose directory is `from` gets `to`, in
// one pass from the start, records changed in place. The walk goes on to the
// first record the file does not hold whole, whatever fil_exist counts (a
// record past it may still name the entry), and a failing seek to the next
// records ends it quietly. 0, or the status of the read, seek or write that
// stopped it.
Status repoint_records(FrameState& fs, OpenRegister& reg, uint16_t to, uint16_t from);

// The same for one record, the register opened read/write deny-none for it
// and closed again. `opened` tells whether qd3.qdx could be opened.
Status mark_removed(FrameState& fs, std::string_view dir, uint16_t fil_exist, uint16_t k, bool& opened);

}  // namespace qd::store
