// The file register's records: their bytes, the register written or read
// whole, and records changed in place.
#include "store/file_register.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/le_words.h"
#include "store/file_bytes.h"

namespace qd::store {

namespace {

Status seek_record(FrameState& fs, OpenRegister& reg, uint16_t k) { return fl_seek_to(fs, reg.file, register_offset(k)); }

// Records count from 1. fil_exist is the number the caller gave open_register, not one measured
// from the file, so reads still have to check for a short count.
bool in_register(const OpenRegister& reg, uint16_t k) { return reg.file.is_open() && k != 0 && k <= reg.fil_exist; }

}  // namespace

bool encode_register_record(const RegisterRecord& rec, RegisterBytes& out) {
    if (rec.name.size() > kRegisterNameMax) return false;
    // Clears the bytes behind a shorter name: write_file_register reuses one buffer, and the
    // previous record's name would show through. former_name is not stored.
    out.fill(0);
    out[0] = static_cast<uint8_t>(rec.name.size());
    std::copy(rec.name.begin(), rec.name.end(), out.begin() + 1);
    std::copy(rec.kept.begin(), rec.kept.end(), out.begin() + 14);
    put_le_word(out.data() + kRegisterDirectoryAt, rec.directory);
    out[20] = rec.kept_last;
    return true;
}

std::string stored_name(const uint8_t* rec, size_t size) {
    if (size == 0) return {};
    // The length byte is capped by the longest name and by the bytes present, so a damaged one
    // cannot lead the read past the record. For size 0, size - 1 would wrap, hence the early
    // return.
    size_t n = std::min<size_t>({rec[0], kRegisterNameMax, size - 1});
    return std::string(reinterpret_cast<const char*>(rec) + 1, n);
}

RegisterRecord decode_register_record(const RegisterBytes& in) {
    RegisterRecord rec;
    rec.name = stored_name(in.data(), in.size());
    // With a length of 0 the characters behind it may still stand; they are given as former_name,
    // up to the first zero byte.
    if (rec.name.empty()) {
        const char* p = reinterpret_cast<const char*>(in.data()) + 1;
        rec.former_name.assign(p, std::find(p, p + kRegisterNameMax, '\0'));
    }
    std::copy(in.begin() + 14, in.begin() + 18, rec.kept.begin());
    rec.directory = le_word(in.data() + kRegisterDirectoryAt);
    rec.kept_last = in[20];
    return rec;
}

bool register_record_at(std::string_view bytes, uint16_t k, RegisterBytes& out) {
    if (k == 0 || bytes.size() < register_offset(k) + kRegisterRecordSize) return false;
    std::copy_n(bytes.begin() + register_offset(k), kRegisterRecordSize, out.begin());
    return true;
}

Status write_file_register(FrameState& fs, std::string_view dir,
                           const std::vector<RegisterRecord>& records) {
    if (records.size() > 0xFFFF) return kStatusReported;
    std::string bytes;
    bytes.reserve(records.size() * kRegisterRecordSize);
    RegisterBytes one;
    for (const RegisterRecord& r : records) {
        // All records are encoded before the file is created, so a name that is too long leaves
        // the register on disk as it was.
        if (!encode_register_record(r, one)) return kStatusReported;
        bytes.append(reinterpret_cast<const char*>(one.data()), one.size());
    }
    return write_whole_file(fs, file_in(dir, kFileRegisterName), bytes);
}

Status read_file_register(FrameState& fs, std::string_view dir, uint16_t count,
                          std::vector<RegisterRecord>& out) {
    out.clear();
    std::string bytes;
    size_t want = size_t{count} * kRegisterRecordSize;
    Status st = read_whole_file(fs, file_in(dir, kFileRegisterName), want, bytes);
    if (st != kStatusOk) return st;
    // A longer file is read up to `count` records, a shorter one is refused with `out` empty. This
    // is why the result of register_record_at is not tested below.
    if (bytes.size() < want) return kStatusReported;
    RegisterBytes one;
    // k is 32 bits wide because with count = 65535 a 16-bit k would wrap to 0 and the loop would
    // not end.
    for (uint32_t k = 1; k <= count; ++k) {
        register_record_at(bytes, static_cast<uint16_t>(k), one);
        out.push_back(decode_register_record(one));
    }
    return kStatusOk;
}

Status open_register(FrameState& fs, std::string_view dir, uint8_t mode, uint16_t fil_exist, OpenRegister& reg) {
    reg = OpenRegister{};
    reg.fil_exist = fil_exist;
    return fl_open(fs, file_in(dir, kFileRegisterName), mode, reg.file);
}

Status close_register(FrameState& fs, OpenRegister& reg) {
    return reg.file.close();
}

Status read_register_record(FrameState& fs, OpenRegister& reg, uint16_t k, RegisterBytes& rec) {
    if (!in_register(reg, k)) return kStatusReported;
    uint16_t got = 0;
    Status st = seek_record(fs, reg, k);
    if (st == kStatusOk) st = fl_read(fs, reg.file, rec.data(), kRegisterRecordSize, got);
    if (st == kStatusOk && got < kRegisterRecordSize) st = status_from_dos(dos::kReadFault);
    return st;
}

Status write_register_record(FrameState& fs, OpenRegister& reg, uint16_t k, const RegisterBytes& rec) {
    // This test does not look at the file's real length, so the caller must know that record k is
    // there; mark_removed finds out by reading it first.
    if (!in_register(reg, k)) return kStatusReported;
    uint16_t written = 0;
    Status st = seek_record(fs, reg, k);
    if (st == kStatusOk) st = fl_write(fs, reg.file, rec.data(), kRegisterRecordSize, written);
    if (st == kStatusOk && written < kRegisterRecordSize) st = status_from_dos(dos::kWriteFault);
    return st;
}

Status read_register_records(FrameState& fs, OpenRegister& reg, uint16_t first, std::span<RegisterBytes> out,
                             size_t& whole) {
    whole = 0;
    if (out.empty()) return kStatusOk;
    // in_register comes first so that the subtraction cannot wrap. With fil_exist 10 and first 8,
    // at most 10 - 8 + 1 = 3 records may be asked for. The 16-bit cast of the byte count relies on
    // the cap by kRegisterRecordsPerRead.
    if (!in_register(reg, first) || out.size() > size_t{reg.fil_exist} - first + 1 ||
        out.size() > kRegisterRecordsPerRead)
        return kStatusReported;
    const uint16_t want = static_cast<uint16_t>(out.size() * kRegisterRecordSize);
    uint16_t got = 0;
    Status st = seek_record(fs, reg, first);
    if (st == kStatusOk) st = fl_read(fs, reg.file, out.data(), want, got);
    // Set after a short read too, so the caller can still use the first `whole` records of `out`.
    whole = got / kRegisterRecordSize;
    if (st == kStatusOk && got < want) st = status_from_dos(dos::kReadFault);
    return st;
}

Status mark_removed(FrameState& fs, OpenRegister& reg, uint16_t k) {
    RegisterBytes rec;
    // A record the register does not hold whole is never written: that
    // would append to the register.
    Status st = read_register_record(fs, reg, k, rec);
    if (st != kStatusOk) return st;
    set_removal_mark(rec);
    return write_register_record(fs, reg, k, rec);
}

// False also stands for a record that is out of range or cannot be read, so it does not prove that
// the record is in use.
bool is_marked_removed(FrameState& fs, OpenRegister& reg, uint16_t k) {
    RegisterBytes rec;
    return read_register_record(fs, reg, k, rec) == kStatusOk && has_removal_mark(rec);
}

Status repoint_records(FrameState& fs, OpenRegister& open, uint16_t to, uint16_t from) {
    const OpenFile& reg = open.file;
    // Records are read a run of them at a time; the span from the first to
    // the last changed record of a run goes back in one write, holding the
    // bytes a record-by-record pass would leave.
    constexpr size_t kRun = 512;
    std::vector<uint8_t> buffer(kRun * kRegisterRecordSize);
    // No seek precedes the first read: the register must stand at its start when passed in, or the
    // writes below would land at wrong offsets. A larger kRun must still keep the buffer size
    // within the 16-bit read count.
    uint32_t run_start = 0;
    Status st = kStatusOk;
    for (;;) {
        uint16_t got = 0;
        st = fl_read(fs, reg, buffer.data(), static_cast<uint16_t>(buffer.size()), got);
        if (st != kStatusOk) break;
        size_t records = got / kRegisterRecordSize;
        // `first` equal to `records` means that nothing matched. If indexes 3 and 7 of a run
        // match, the five records from 3 to 7 go back, 4 to 6 with the bytes just read.
        size_t first = records, last = 0;
        for (size_t k = 0; k < records; ++k) {
            uint8_t* rec = &buffer[k * kRegisterRecordSize];
            if (le_word(rec + kRegisterDirectoryAt) != from) continue;
            put_le_word(rec + kRegisterDirectoryAt, to);
            first = std::min(first, k);
            last = k;
        }
        if (first < records) {
            st = fl_seek_to(fs, reg, run_start + static_cast<uint32_t>(first * kRegisterRecordSize));
            if (st == kStatusOk) {
                uint16_t count = static_cast<uint16_t>((last - first + 1) * kRegisterRecordSize), written = 0;
                st = fl_write(fs, reg, &buffer[first * kRegisterRecordSize], count, written);
                if (st == kStatusOk && written != count) st = status_from_dos(dos::kDiskFull);
            }
        }
        // Less than a full run means the end of the register. If it ends exactly on a run, the
        // next read gives 0 bytes and the loop stops here then.
        if (st != kStatusOk || got < buffer.size()) break;
        run_start += static_cast<uint32_t>(got);
        // After a write the position is that span's end: on to the next run.
        if (first < records && fl_seek_to(fs, reg, run_start) != kStatusOk) break;
    }
    return st;
}

Status mark_removed(FrameState& fs, std::string_view dir, uint16_t fil_exist, uint16_t k, bool& opened) {
    opened = false;
    // `opened` stays false for a k out of range as well as for a failed open; once it is true, a
    // failure came from the record or from the close.
    if (k == 0 || k > fil_exist) return kStatusReported;
    OpenRegister reg;
    Status st = open_register(fs, dir, dos::kReadWrite | dos::kDenyNone, fil_exist, reg);
    if (st != kStatusOk) return st;
    opened = true;
    st = mark_removed(fs, reg, k);
    Status closed = close_register(fs, reg);
    // A failure to mark the record outranks one of the close, which is given when the marking
    // itself went well.
    return st != kStatusOk ? st : closed;
}

}  // namespace qd::store
