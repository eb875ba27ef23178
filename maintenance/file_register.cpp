// The file register's records and writing or reading the register whole.
#include "maintenance/file_register.h"

#include <algorithm>

#include "maintenance/file_bytes.h"

namespace qd::maintenance {

bool encode_register_record(const RegisterRecord& rec, RegisterBytes& out) {
    if (rec.name.size() > kRegisterNameMax) return false;
    // write_file_register hands in the same array for each record, so without the zeroing a short
    // name would be followed by the tail of a longer one before it.
    out.fill(0);
    out[0] = static_cast<uint8_t>(rec.name.size());
    std::copy(rec.name.begin(), rec.name.end(), out.begin() + 1);
    std::copy(rec.kept.begin(), rec.kept.end(), out.begin() + 14);
    // Low byte first: offset 300 goes out as 44 in byte 18 and 1 in byte 19, and the decoder gets
    // 44 + 1 * 256 back.
    out[18] = static_cast<uint8_t>(rec.directory & 0xFF);
    out[19] = static_cast<uint8_t>(rec.directory >> 8);
    out[20] = rec.kept_last;
    return true;
}

RegisterRecord decode_register_record(const RegisterBytes& in) {
    RegisterRecord rec;
    size_t n = std::min<size_t>(in[0], kRegisterNameMax);
    rec.name.assign(reinterpret_cast<const char*>(in.data()) + 1, n);
    // encode_register_record does not write former_name, so a removed record that is decoded and
    // encoded again has zeros in bytes 1 to 13.
    if (n == 0) {
        const char* p = reinterpret_cast<const char*>(in.data()) + 1;
        rec.former_name.assign(p, std::find(p, p + kRegisterNameMax, '\0'));
    }
    std::copy(in.begin() + 14, in.begin() + 18, rec.kept.begin());
    rec.directory = static_cast<uint16_t>(in[18] | (in[19] << 8));
    rec.kept_last = in[20];
    return rec;
}

Status write_file_register(FrameState& fs, std::string_view dir,
                           const std::vector<RegisterRecord>& records) {
    if (records.size() > 0xFFFF) return kStatusReported;
    // Every record is encoded in memory before the file is written, so a name that is too long
    // leaves an existing register as it was.
    std::string bytes;
    bytes.reserve(records.size() * kRegisterRecordSize);
    RegisterBytes one;
    for (const RegisterRecord& r : records) {
        if (!encode_register_record(r, one)) return kStatusReported;
        bytes.append(reinterpret_cast<const char*>(one.data()), one.size());
    }
    return write_whole_file(fs, file_in(dir, kRegisterFileName), bytes);
}

Status read_file_register(FrameState& fs, std::string_view dir, uint16_t count,
                          std::vector<RegisterRecord>& out) {
    // Cleared first and filled only after the size test, so a failing return leaves `out` empty:
    // with count 3, a file of 62 bytes instead of 63 yields no record at all.
    out.clear();
    std::string bytes;
    size_t want = size_t{count} * kRegisterRecordSize;
    Status st = read_whole_file(fs, file_in(dir, kRegisterFileName), want, bytes);
    if (st != kStatusOk) return st;
    if (bytes.size() < want) return kStatusReported;
    RegisterBytes one;
    for (size_t k = 0; k < count; ++k) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kRegisterRecordSize),
                    kRegisterRecordSize, one.begin());
        out.push_back(decode_register_record(one));
    }
    return kStatusOk;
}

}  // namespace qd::maintenance
