// The directory table's entries: their bytes, the table written or read
// whole, and the table read and changed through its open file.
#include "store/directory_table.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "store/file_bytes.h"

namespace qd::store {

// A path that already ends in '\' comes back unchanged, so append_directory_entry can test the
// result and encode_directory_entry can apply it again.
std::string entry_path(std::string_view path) {
    std::string p(path);
    if (p.size() > 2 && p.back() != '\\') p += '\\';
    return p;
}

// The 255 limit is tested after the '\' is added, so 255 characters without one are refused.
// "C:\DOS" with label "Sys" gives 07, C:\DOS\, 03, Sys: 1 + 7 + 1 + 3 = 12 bytes.
bool encode_directory_entry(std::string_view path, std::string_view label, std::string& out) {
    std::string p = entry_path(path);
    if (p.size() > 255 || label.size() > 255) return false;
    out.clear();
    out += static_cast<char>(p.size());
    out += p;
    out += static_cast<char>(label.size());
    out += label;
    return true;
}

bool append_directory_entry(std::string& table, std::string_view path, std::string_view label,
                            uint16_t& offset) {
    std::string entry;
    // An empty path is refused because its zero length byte would read as the end of the table and
    // hide what follows. The test against kTableFull also keeps the offset within 16 bits for the
    // cast below.
    if (entry_path(path).empty() || label.size() > kLabelMax || table.size() >= kTableFull ||
        !encode_directory_entry(path, label, entry))
        return false;
    offset = static_cast<uint16_t>(table.size());
    table += entry;
    return true;
}

bool decode_directory_table(std::string_view b, std::vector<DirectoryEntry>& out) {
    out.clear();
    size_t pos = 0;
    while (pos < b.size()) {
        // The cast keeps lengths above 127 from turning negative. With 07 at offset 0 the label
        // length is at u = 8, and a label of 3 puts the next entry at 12.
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
    return write_whole_file(fs, file_in(dir, kDirectoryTableName), table);
}

Status read_directory_table(FrameState& fs, std::string_view dir, std::string& table) {
    return read_whole_file(fs, file_in(dir, kDirectoryTableName), 0xFFFF, table);
}

// Different paths can share a form: "C:\MY-DIR" and "C:\MYDIR" both become "c:\mydir". Blanks are
// dropped too, so a path wholly blanked becomes empty.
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
    // Entries hold "C:\DOS\" where a caller may give "C:\DOS"; both come to "c:\dos".
    if (!path.empty() && (path.back() == ':' || path.back() == '\\')) path.remove_suffix(1);
    return normalise_path(path);
}

bool blanked_path(std::string_view s) {
    // all_of holds for an empty range, so without this test an empty path would count as blanked.
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, s.size())),
                       [](char c) { return c == ' '; });
}

namespace {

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
    // Starts at 0 without a seek, so the file must stand at its start when Pieces is made;
    // otherwise offset() is wrong.
    uint32_t base = 0;      // file offset of buffer[0]
    bool end = false;
    Status status = kStatusOk;

    // The longest entry takes 1 + 255 + 1 + 255 = 512 bytes, so the extra 512 and the carry leave
    // room for a full piece behind whatever is still unread.
    Pieces(FrameState& f, const OpenFile& h, size_t p) : fs(f), file(h), piece(p), buffer(p + 2 * 256 + kPieceCarry) {}

    uint32_t offset() const { return base + static_cast<uint32_t>(pos); }
    size_t left() const { return used - pos; }
    uint8_t at(size_t i) const { return buffer[pos + i]; }
    // The view points into the buffer, and need may move the bytes under it: use or copy it before
    // the next call of need.
    std::string_view chars(size_t i, size_t n) const {
        return std::string_view(reinterpret_cast<const char*>(&buffer[pos + i]), n);
    }

    // At least n bytes from the read position; false at the end of the
    // file or after a read failure (status set).
    bool need(size_t n) {
        // Refills once fewer than kPieceCarry bytes are left, even when n is met. With a piece of
        // 3000 read and pos at 2940, the last 60 bytes move to the front, base becomes 2940 and
        // the next piece goes in behind them; offset() still gives 2940.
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

Status read_exact(FrameState& fs, const OpenFile& h, void* buffer, uint16_t count) {
    uint16_t got = 0;
    Status st = fl_read(fs, h, buffer, count, got);
    if (st == kStatusOk && got != count) st = status_from_dos(dos::kReadFault);
    return st;
}

Status write_exact(FrameState& fs, const OpenFile& h, const void* buffer, uint16_t count) {
    uint16_t written = 0;
    Status st = fl_write(fs, h, buffer, count, written);
    // DOS reports a full disk as a successful write with a short count, so the count has to be
    // compared.
    if (st == kStatusOk && written != count) st = status_from_dos(dos::kDiskFull);
    return st;
}

}  // namespace

Status list_labelled_entries(FrameState& fs, const OpenFile& table, std::vector<uint16_t>& paths,
                             std::vector<uint16_t>& labels) {
    paths.clear();
    labels.clear();
    Pieces r(fs, table, kListPiece);
    RawEntry e;
    while (next_entry(r, e)) {
        // An entry beyond 16-bit offsets cannot be pointed to.
        if (e.offset > 0xFFFF) break;
        // u is the offset of the label's length byte: 8 for an entry at 0 with a path of 7. Both
        // lists grow together, so index i in each belongs to the same entry.
        uint32_t u = e.offset + 1 + static_cast<uint32_t>(e.path_length);
        if (e.label_length != 0 && u <= 0xFFFF) {
            paths.push_back(static_cast<uint16_t>(e.offset));
            labels.push_back(static_cast<uint16_t>(u));
        }
        r.pos += e.path_length + 2 + e.label_length;
    }
    return r.status;
}

// Serves paths and labels alike, since both begin with a length byte. `out` is sized before the
// characters are read, so its content means nothing after a failure.
Status read_counted(FrameState& fs, const OpenFile& table, uint32_t offset, std::string& out) {
    Status st = fl_seek_to(fs, table, offset);
    uint8_t n = 0;
    if (st == kStatusOk) st = read_exact(fs, table, &n, 1);
    out.assign(n, ' ');
    if (st == kStatusOk && n > 0) st = read_exact(fs, table, out.data(), n);
    return st;
}

Status find_directory_entry(FrameState& fs, const OpenFile& table, std::string_view key, uint32_t from,
                            uint32_t limit, uint16_t& found, std::string& label) {
    found = kNoEntry;
    Pieces r(fs, table, kFindPiece);
    RawEntry e;
    // Entries before `from` are still walked, as their lengths lead to the next one. Capping the
    // limit at 0xFFFF keeps a real offset from being taken for kNoEntry.
    while (next_entry(r, e) && e.offset < std::min<uint32_t>(limit, 0xFFFF)) {
        if (e.offset >= from && path_key(r.chars(1, e.path_length)) == key) {
            found = static_cast<uint16_t>(e.offset);
            label.assign(r.chars(2 + e.path_length, e.label_length));
            break;
        }
        r.pos += e.path_length + 2 + e.label_length;
    }
    if (r.status != kStatusOk) found = kNoEntry;
    return r.status;
}

Status append_encoded_entry(FrameState& fs, const OpenFile& table, uint16_t fodxtrec, std::string_view entry,
                            uint16_t& offset) {
    uint32_t n = 0;
    // Seeking to the end gives n, the table's length and so the new entry's offset. With n = 65500
    // an entry of 36 bytes still fits, one of 37 does not.
    Status st = fl_seek(fs, table, 0, 0, dos::kSeekEnd, n);
    // A table at its limit, or an entry whose offset would not fit the
    // 16-bit directory field of the register, is refused like a full one.
    if (st == kStatusOk && (fodxtrec >= kTableFull || n + entry.size() > 0x10000)) st = kStatusReported;
    if (st == kStatusOk) {
        st = write_exact(fs, table, entry.data(), static_cast<uint16_t>(entry.size()));
        if (st != kStatusOk) {
            // Cut back, so no piece of an entry is left behind.
            uint16_t written = 0;
            // A DOS write of 0 bytes cuts the file at the current position, hence the seek back to
            // n. Its result is ignored so that st keeps the first failure.
            if (fl_seek_to(fs, table, n) == kStatusOk) fl_write(fs, table, entry.data(), 0, written);
        }
    }
    if (st == kStatusOk) offset = static_cast<uint16_t>(n);
    return st;
}

Status blank_entry_at(FrameState& fs, const OpenFile& table, uint16_t offset) {
    uint8_t p = 0, m = 0;
    Status st = fl_seek_to(fs, table, offset);
    if (st == kStatusOk) st = read_exact(fs, table, &p, 1);
    if (st == kStatusOk) st = fl_seek_to(fs, table, offset + 1u + p);
    if (st == kStatusOk) st = read_exact(fs, table, &m, 1);
    // The label's length byte lies between the two texts and is put back so that one write covers
    // both. Lengths 7 and 3 give 7 blanks, 03 and 3 blanks: 11 bytes from offset + 1. Later
    // entries keep their offsets.
    std::string blanks(p, ' ');
    blanks += static_cast<char>(m);
    blanks.append(m, ' ');
    if (st == kStatusOk) st = fl_seek_to(fs, table, offset + 1u);
    if (st == kStatusOk) st = write_exact(fs, table, blanks.data(), static_cast<uint16_t>(blanks.size()));
    return st;
}

Status rewrite_drive_letters(FrameState& fs, std::string_view dir, char letter, std::string& failed) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    const std::string tmp = file_in_as_given(dir, kDirectoryRewriteName);
    failed = name;
    OpenFile in, out;
    Status st = fl_open(fs, name, dos::kReadWrite, in);
    if (st != kStatusOk) return st;
    uint16_t time = 0, date = 0;
    st = fl_get_file_time(fs, in, time, date);
    if (st == kStatusOk) st = fl_create(fs, tmp, 0, out);
    if (st != kStatusOk) {
        in.close();
        failed = tmp;
        return st;
    }
    std::string copy;
    Status written = kStatusOk;
    // The first failed write stays in `written`, and later calls then write nothing.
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
            std::string path(r.chars(1, p));
            // One character replaces another, so entries keep their offsets and the register
            // records stay right. A letter put into a blanked entry would make it look like a path
            // again.
            if (path[0] != ' ') path[0] = letter;
            copy += path;
            r.pos += 1 + p;
            if (!r.need(1)) break;
            size_t m = r.at(0);
            copy += static_cast<char>(m);
            if (m != 0) {
                if (!r.need(1 + m)) break;
                copy.append(r.chars(1, m));
            }
            r.pos += 1 + m;
            if (copy.size() >= 32768) flush(0);
        }
        flush(0);
        st = r.status != kStatusOk ? r.status : written;
    }
    in.close();
    // The time is set after the last write, since a further write would renew it, and before the
    // close, since it needs the open file. A failed close also stops the replacement.
    if (st == kStatusOk) st = fl_set_file_time(fs, out, time, date);
    Status closed = out.close();
    if (st == kStatusOk) st = closed;
    if (st == kStatusOk) st = fl_replace(fs, tmp, name);
    if (st != kStatusOk) fl_delete(fs, tmp);
    return st;
}

}  // namespace qd::store
