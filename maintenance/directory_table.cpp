// The directory table's entries and writing or reading the table whole.
#include "maintenance/directory_table.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "store/file_bytes.h"
#include "store/file_register.h"

namespace qd::maintenance {

std::string entry_path(std::string_view path) {
    std::string p(path);
    if (p.size() > 2 && p.back() != '\\') p += '\\';
    return p;
}

bool append_directory_entry(std::string& table, std::string_view path, std::string_view label,
                            uint16_t& offset) {
    std::string p = entry_path(path);
    if (p.empty() || p.size() > 255 || label.size() > kLabelMax || table.size() >= kTableFull)
        return false;
    offset = static_cast<uint16_t>(table.size());
    table += static_cast<char>(p.size());
    table += p;
    table += static_cast<char>(label.size());
    table += label;
    return true;
}

bool decode_directory_table(std::string_view b, std::vector<DirectoryEntry>& out) {
    out.clear();
    size_t pos = 0;
    while (pos < b.size()) {
        size_t n = static_cast<uint8_t>(b[pos]);
        if (n == 0) return true;
        // An entry beyond 16-bit offsets cannot be pointed to.
        if (pos > 0xFFFF || n > b.size() - pos - 1) return false;
        DirectoryEntry e;
        e.offset = static_cast<uint16_t>(pos);
        e.path.assign(b.substr(pos + 1, n));
        size_t u = pos + 1 + n;
        if (u >= b.size()) return false;
        size_t m = static_cast<uint8_t>(b[u]);
        if (m > b.size() - u - 1) return false;
        e.label.assign(b.substr(u + 1, m));
        out.push_back(std::move(e));
        pos = u + 1 + m;
    }
    return true;
}

Status write_directory_table(FrameState& fs, std::string_view dir, std::string_view table) {
    if (table.size() > 0xFFFF) return kStatusReported;
    return store::write_whole_file(fs, file_in(dir, kDirectoryTableName), table);
}

Status read_directory_table(FrameState& fs, std::string_view dir, std::string& table) {
    return store::read_whole_file(fs, file_in(dir, kDirectoryTableName), 0xFFFF, table);
}

}  // namespace qd::maintenance

// ---- Operations on the table of an index list ------------------------------

namespace qd::maintenance {

namespace {

void report(FrameState& fs, const std::string& name) { report_file_error(fs, 0, 0, 1, 0, name); }

// A file read front to back in pieces: when fewer bytes than an entry needs
// (or fewer than the carry) are left, the rest moves to the front and the
// next piece is read behind it. Nothing is taken past the bytes read.
struct Pieces {
    FrameState& fs;
    const OpenFile& file;
    size_t piece;
    std::vector<uint8_t> buffer;
    size_t used = 0;        // bytes of the buffer holding file data
    size_t pos = 0;         // read position in the buffer
    uint32_t base = 0;      // file offset of buffer[0]
    bool end = false;
    Status status = kStatusOk;

    Pieces(FrameState& f, const OpenFile& h, size_t p) : fs(f), file(h), piece(p), buffer(p + 2 * 256 + kPieceCarry) {}

    uint32_t offset() const { return base + static_cast<uint32_t>(pos); }
    size_t left() const { return used - pos; }
    uint8_t at(size_t i) const { return buffer[pos + i]; }

    // At least n bytes from the read position; false at the end of the
    // file or after a read failure (status set).
    bool need(size_t n) {
        while (left() < std::max(n, kPieceCarry) && !end) {
            if (pos > 0) {
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                          buffer.begin() + static_cast<std::ptrdiff_t>(used), buffer.begin());
                base += static_cast<uint32_t>(pos);
                used -= pos;
                pos = 0;
            }
            size_t room = std::min(piece, buffer.size() - used);
            uint16_t got = 0;
            status = fl_read(fs, file, buffer.data() + used, static_cast<uint16_t>(room), got);
            if (status != kStatusOk) {
                end = true;
                return false;
            }
            used += got;
            if (got == 0) end = true;
        }
        return left() >= n;
    }
};

// One entry at the read position: path length p, label length m.
struct RawEntry {
    uint32_t offset = 0;
    size_t path_length = 0, label_length = 0;
};

bool next_entry(Pieces& r, RawEntry& e) {
    if (!r.need(1)) return false;
    e.offset = r.offset();
    e.path_length = r.at(0);
    if (!r.need(e.path_length + 2)) return false;
    e.label_length = r.at(1 + e.path_length);
    return r.need(e.path_length + 2 + e.label_length);
}

bool blank_characters(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, s.size())),
                       [](char c) { return c == ' '; });
}

Status seek_to(FrameState& fs, const OpenFile& h, uint32_t offset) {
    uint32_t pos = 0;
    return fl_seek(fs, h, static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset & 0xFFFF), dos::kSeekSet,
                   pos);
}

Status read_exact(FrameState& fs, const OpenFile& h, void* buffer, uint16_t count) {
    uint16_t got = 0;
    Status st = fl_read(fs, h, buffer, count, got);
    if (st == kStatusOk && got != count) st = status_from_dos(dos::kReadFault);
    return st;
}

Status write_exact(FrameState& fs, const OpenFile& h, const void* buffer, uint16_t count) {
    uint16_t written = 0;
    Status st = fl_write(fs, h, buffer, count, written);
    if (st == kStatusOk && written != count) st = status_from_dos(dos::kDiskFull);
    return st;
}

// Length byte and characters at `offset`.
Status read_counted(FrameState& fs, const OpenFile& h, uint32_t offset, std::string& out) {
    Status st = seek_to(fs, h, offset);
    uint8_t n = 0;
    if (st == kStatusOk) st = read_exact(fs, h, &n, 1);
    out.assign(n, ' ');
    if (st == kStatusOk && n > 0) st = read_exact(fs, h, out.data(), n);
    return st;
}

}  // namespace

std::string normalise_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        char l = lower_ascii(c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == ':' || l == '\\') out += l;
    }
    return out;
}

std::string path_key(std::string_view path) {
    if (!path.empty() && (path.back() == ':' || path.back() == '\\')) path.remove_suffix(1);
    return normalise_path(path);
}

Status list_entries(FrameState& fs, std::string_view dir, EntryList& list) {
    list.paths.clear();
    list.labels.clear();
    list.file_name = file_in_as_given(dir, kDirectoryTableName);
    Status st = fl_open(fs, list.file_name, dos::kReadWrite, list.file);
    if (st != kStatusOk) {
        report_file_error(fs, 0, 1, 1, 1, list.file_name);
        return st;   // reached only where ending the program is not possible
    }
    Pieces r(fs, list.file, kListPiece);
    RawEntry e;
    while (next_entry(r, e)) {
        // An entry beyond 16-bit offsets cannot be pointed to.
        if (e.offset > 0xFFFF) break;
        uint32_t u = e.offset + 1 + static_cast<uint32_t>(e.path_length);
        if (e.label_length != 0 && u <= 0xFFFF) {
            list.paths.push_back(static_cast<uint16_t>(e.offset));
            list.labels.push_back(static_cast<uint16_t>(u));
        }
        r.pos += e.path_length + 2 + e.label_length;
    }
    if (r.status != kStatusOk) {
        report_file_error(fs, 0, 0, 1, 1, list.file_name);
        list.paths.clear();
        list.labels.clear();
        return r.status;
    }
    return list.paths.empty() ? kNothingToList : kStatusOk;
}

void close_entry_list(FrameState& fs, EntryList& list) {
    list.file.close();
    list.paths.clear();
    list.labels.clear();
}

bool show_entry(FrameState& fs, EntryList& list, size_t& index, bool forward, DirectoryEntry& out) {
    if (!list.file.is_open() || list.paths.empty()) return false;
    if (index > list.last()) index = list.last();
    for (size_t tried = 0; tried < list.paths.size(); ++tried) {
        std::string path;
        if (read_counted(fs, list.file, list.paths[index], path) != kStatusOk) return false;
        if (!blank_characters(path)) {
            if (read_counted(fs, list.file, list.labels[index], out.label) != kStatusOk) return false;
            out.path = path;
            out.offset = list.paths[index];
            return true;
        }
        if (forward) index = index >= list.last() ? 0 : index + 1;
        else index = index == 0 ? list.last() : index - 1;
    }
    return false;
}

uint16_t find_entry(FrameState& fs, std::string_view dir, std::string_view path, std::string& label,
                    uint32_t from, uint32_t limit) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    const std::string key = path_key(path);
    OpenFile h;
    if (fl_open(fs, name, dos::kReadWrite, h) != kStatusOk) {
        report(fs, name);
        return kNoEntry;
    }
    Pieces r(fs, h, kFindPiece);
    RawEntry e;
    uint16_t found = kNoEntry;
    while (next_entry(r, e) && e.offset < std::min<uint32_t>(limit, 0xFFFF)) {
        if (e.offset >= from) {
            std::string_view p(reinterpret_cast<const char*>(&r.buffer[r.pos + 1]), e.path_length);
            if (path_key(p) == key) {
                found = static_cast<uint16_t>(e.offset);
                label.assign(reinterpret_cast<const char*>(&r.buffer[r.pos + 2 + e.path_length]), e.label_length);
                break;
            }
        }
        r.pos += e.path_length + 2 + e.label_length;
    }
    h.close();
    if (r.status != kStatusOk) report_file_error(fs, 0, 1, 1, 1, name);
    return r.status != kStatusOk ? kNoEntry : found;
}

bool table_size(FrameState& fs, std::string_view dir, uint32_t& size) {
    OpenFile h;
    if (fl_open(fs, file_in_as_given(dir, kDirectoryTableName), dos::kRead, h) != kStatusOk) return false;
    return fl_seek(fs, h, 0, 0, dos::kSeekEnd, size) == kStatusOk;
}

Status append_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, std::string_view path,
                    std::string_view label, uint16_t& offset) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    std::string p = entry_path(path);
    if (p.size() > 255 || label.size() > 255) return kStatusReported;
    OpenFile h;
    Status st = fl_open(fs, name, dos::kReadWrite, h);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    uint32_t n = 0;
    st = fl_seek(fs, h, 0, 0, dos::kSeekEnd, n);
    std::string entry;
    entry += static_cast<char>(p.size());
    entry += p;
    entry += static_cast<char>(label.size());
    entry += label;
    // A table at its limit, or an entry whose offset would not fit the
    // 16-bit directory field of the register, is refused like a full one.
    if (st == kStatusOk && (fodxtrec >= kTableFull || n + entry.size() > 0x10000)) st = kStatusReported;
    if (st == kStatusOk) {
        st = write_exact(fs, h, entry.data(), static_cast<uint16_t>(entry.size()));
        if (st != kStatusOk) {
            // Cut back, so no piece of an entry is left behind.
            uint16_t written = 0;
            if (seek_to(fs, h, n) == kStatusOk) fl_write(fs, h, entry.data(), 0, written);
        }
    }
    Status closed = h.close();
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    offset = static_cast<uint16_t>(n);
    return kStatusOk;
}

Status blank_entry(FrameState& fs, std::string_view dir, uint16_t offset) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    OpenFile h;
    Status st = fl_open(fs, name, dos::kReadWrite, h);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    // Both fields in one write, so a stop leaves the entry whole or blank.
    uint8_t p = 0, m = 0;
    st = seek_to(fs, h, offset);
    if (st == kStatusOk) st = read_exact(fs, h, &p, 1);
    if (st == kStatusOk) st = seek_to(fs, h, offset + 1u + p);
    if (st == kStatusOk) st = read_exact(fs, h, &m, 1);
    std::string blanks(p, ' ');
    blanks += static_cast<char>(m);
    blanks.append(m, ' ');
    if (st == kStatusOk) st = seek_to(fs, h, offset + 1u);
    if (st == kStatusOk) st = write_exact(fs, h, blanks.data(), static_cast<uint16_t>(blanks.size()));
    Status closed = h.close();
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) report(fs, name);
    return st;
}

Status repoint_files(FrameState& fs, std::string_view dir, uint16_t to, uint16_t from) {
    const std::string name = file_in_as_given(dir, kFileRegisterName);
    OpenFile h;
    Status st = fl_open(fs, name, dos::kReadWrite, h);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    // Records are read a run of them at a time; the span from the first to
    // the last changed record of a run goes back in one write, holding the
    // bytes a record-by-record pass would leave.
    constexpr size_t kRun = 512;
    std::vector<uint8_t> buffer(kRun * store::kRegisterRecordSize);
    uint32_t run_start = 0;
    for (;;) {
        uint16_t got = 0;
        st = fl_read(fs, h, buffer.data(), static_cast<uint16_t>(buffer.size()), got);
        if (st != kStatusOk) break;
        size_t records = got / store::kRegisterRecordSize;
        size_t first = records, last = 0;
        for (size_t k = 0; k < records; ++k) {
            uint8_t* rec = &buffer[k * store::kRegisterRecordSize];
            uint16_t d = static_cast<uint16_t>(rec[18] | (rec[19] << 8));
            if (d != from) continue;
            rec[18] = static_cast<uint8_t>(to & 0xFF);
            rec[19] = static_cast<uint8_t>(to >> 8);
            first = std::min(first, k);
            last = k;
        }
        if (first < records) {
            st = seek_to(fs, h, run_start + static_cast<uint32_t>(first * store::kRegisterRecordSize));
            if (st == kStatusOk)
                st = write_exact(fs, h, &buffer[first * store::kRegisterRecordSize],
                                 static_cast<uint16_t>((last - first + 1) * store::kRegisterRecordSize));
        }
        if (st != kStatusOk || got < buffer.size()) break;
        run_start += static_cast<uint32_t>(got);
        // After a write the position is that span's end: on to the next run.
        if (first < records && seek_to(fs, h, run_start) != kStatusOk) break;
    }
    Status closed = h.close();
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) report(fs, name);
    return st;
}

Status replace_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, uint16_t old_offset,
                     std::string_view path, std::string_view label, uint16_t& new_offset) {
    Status st = append_entry(fs, dir, fodxtrec, path, label, new_offset);
    if (st != kStatusOk) return st;
    st = repoint_files(fs, dir, new_offset, old_offset);
    if (st != kStatusOk) return st;
    return blank_entry(fs, dir, old_offset);
}

Status rewrite_drive_letters(FrameState& fs, std::string_view dir, char letter) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    const std::string tmp = file_in_as_given(dir, kDirectoryRewriteName);
    OpenFile in, out;
    Status st = fl_open(fs, name, dos::kReadWrite, in);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    uint16_t time = 0, date = 0;
    st = fl_get_file_time(fs, in, time, date);
    if (st == kStatusOk) st = fl_create(fs, tmp, 0, out);
    if (st != kStatusOk) {
        in.close();
        report(fs, tmp);
        return st;
    }
    std::string copy;
    Status written = kStatusOk;
    auto flush = [&](size_t keep) {
        while (written == kStatusOk && copy.size() > keep) {
            size_t n = std::min<size_t>(copy.size(), 32768);
            written = write_exact(fs, out, copy.data(), static_cast<uint16_t>(n));
            copy.erase(0, n);
        }
    };
    {
        Pieces r(fs, in, kListPiece);
        for (;;) {
            // Each field only once it was read whole: a short read ends the copy.
            if (!r.need(1)) break;
            size_t p = r.at(0);
            copy += static_cast<char>(p);
            if (p == 0) break;
            if (!r.need(1 + p)) break;
            std::string path(reinterpret_cast<const char*>(&r.buffer[r.pos + 1]), p);
            if (path[0] != ' ') path[0] = letter;
            copy += path;
            r.pos += 1 + p;
            if (!r.need(1)) break;
            size_t m = r.at(0);
            copy += static_cast<char>(m);
            if (m != 0) {
                if (!r.need(1 + m)) break;
                copy.append(reinterpret_cast<const char*>(&r.buffer[r.pos + 1]), m);
            }
            r.pos += 1 + m;
            if (copy.size() >= 32768) flush(0);
        }
        flush(0);
        st = r.status != kStatusOk ? r.status : written;
    }
    in.close();
    if (st == kStatusOk) st = fl_set_file_time(fs, out, time, date);
    Status closed = out.close();
    if (st == kStatusOk) st = closed;
    if (st == kStatusOk) st = fl_replace(fs, tmp, name);
    if (st != kStatusOk) {
        fl_delete(fs, tmp);
        report(fs, name);
    }
    return st;
}

}  // namespace qd::maintenance
