// The file register qd3.qdx: one fixed record of 21 bytes for every file ever
// indexed, no header; record k (the file number, from 1) starts at 21*(k-1).
// The control record's fil_exist says how many records count.
//   0   1   name length 0..13; 0 marks the file removed from the index
//   1   13  name characters (as many as the length says)
//   14  4   kept as found (written by other programs of the suite)
//   18  2   directory: offset of its entry in qd4.qdx, little-endian
//   20  1   kept as found
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

constexpr std::string_view kRegisterFileName = "qd3.qdx";
constexpr size_t kRegisterRecordSize = 21;
constexpr size_t kRegisterNameMax = 13;

struct RegisterRecord {
    std::string name;                 // empty: removed
    // A removed record's name bytes as the removal left them (up to the
    // first zero byte); empty for a record that is not removed.
    std::string former_name;
    std::array<uint8_t, 4> kept{};    // bytes 14..17
    uint16_t directory = 0;           // entry offset in qd4.qdx
    uint8_t kept_last = 0;            // byte 20
    bool removed() const { return name.empty(); }
};

using RegisterBytes = std::array<uint8_t, kRegisterRecordSize>;

// False when the name is longer than 13 characters (nothing written). Name
// bytes behind the name are zero.
bool encode_register_record(const RegisterRecord& rec, RegisterBytes& out);
// A length byte above 13 is taken as 13, so a damaged record never reaches
// past its own 21 bytes.
RegisterRecord decode_register_record(const RegisterBytes& in);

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

}  // namespace qd::maintenance
