// The directory table's entries and writing or reading the table whole.
#include "maintenance/directory_table.h"

#include "maintenance/file_bytes.h"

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
    return write_whole_file(fs, file_in(dir, kDirectoryTableName), table);
}

Status read_directory_table(FrameState& fs, std::string_view dir, std::string& table) {
    return read_whole_file(fs, file_in(dir, kDirectoryTableName), 0xFFFF, table);
}

}  // namespace qd::maintenance
