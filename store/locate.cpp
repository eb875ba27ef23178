#include "store/locate.h"

#include <array>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/file_set.h"
#include "store/paths.h"
#include "store/store_state.h"

namespace qd::store {

// The file name is appended directly, so every entry but the empty one ends in a backslash. The
// empty entry searches the current directory.
const std::array<std::string_view, kCandidateCount> kSearchCandidates = {
    "",      "\\qd\\",  "c:\\", "c:\\qd\\", "b:\\", "b:\\qd\\", "a:\\",
    "a:\\qd\\", "d:\\", "d:\\qd\\", "e:\\", "e:\\qd\\", "f:\\", "f:\\qd\\",
};

Status locate_index_list(FrameState& fs, std::string& path, size_t max_length, int* searches) {
    if (searches) *searches = 0;
    if (path.size() > kSearchPathMax) return kLocatePathTooLong;
    std::array<std::string_view, kCandidateCount> table = kSearchCandidates;
    size_t count = kCandidateCount;
    std::string given = path;
    if (!given.empty()) {
        table[0] = given;
        count = 1;
    }
    for (size_t i = 0; i < count; ++i) {
        std::string name = cut(std::string(table[i]) + std::string(kTerminalProfileName), kCandidateMax);
        dos::FindData fd;
        if (searches) ++*searches;
        Status st = fl_find_first(fs, name, 0, fd);
        if (st == kStatusAbandoned) return kLocateAbandoned;
        if (st == kStatusOk) {
            path = cut(table[i], max_length);
            return kStatusOk;
        }
    }
    return kLocateNotFound;
}

Status locate_selected(FrameState& fs, StoreState& ss, std::string_view command_line_path) {
    // 99 is above the 70 characters locate_index_list accepts, so this cut cannot hide an
    // over-long path from its length check.
    ss.selected_path = cut(lower_ascii(command_line_path), kSelectedPathMax);
    return locate_index_list(fs, ss.selected_path, kSelectedPathMax);
}

namespace {

constexpr size_t kLineMax = 255;

bool is_removed_control(uint8_t c) {
    return c == 0x00 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D;
}

std::string trim_blanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Looks at one finished line; true when it is the search line.
bool take_line(SearchLineReader& r) {
    std::string cleaned;
    for (char c : r.line)
        if (!is_removed_control(static_cast<uint8_t>(c))) cleaned += c;
    // Cleared whether or not the line matches, so the next one starts empty.
    r.line.clear();
    cleaned = trim_blanks(lower_ascii(cleaned));
    size_t blank = cleaned.find(' ');
    std::string_view first = std::string_view(cleaned).substr(0, blank);
    if (first != kSearchCommand) return false;
    // The writer puts the index-list path second and the program directory third.
    std::string rest = blank == std::string::npos ? std::string() : cleaned.substr(blank + 1);
    size_t next = rest.find(' ');
    r.directory = next == std::string::npos ? std::string() : rest.substr(next + 1);
    r.found = true;
    return true;
}

}  // namespace

void search_line_feed(SearchLineReader& r, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count && !r.done; ++i) {
        uint8_t c = data[i];
        if (c == 0x1A) {
            take_line(r);
            r.done = true;
        } else if (c == '\n') {
            if (take_line(r)) r.done = true;
            r.skipping = false;
        } else if (!r.skipping) {
            // The first 255 characters are kept and still examined at the line end; the 256th
            // turns skipping on until the next LF.
            if (r.line.size() < kLineMax)
                r.line += static_cast<char>(c);
            else
                r.skipping = true;  // the tail of an over-long line is not a line of its own
        }
    }
}

Status search_line_finish(SearchLineReader& r, std::string& directory) {
    // Input that ends without LF or 1Ah leaves its last line pending, and it is examined here.
    if (!r.done) {
        take_line(r);
        r.done = true;
    }
    Status st = r.found ? kStatusOk : kNoSearchLine;
    directory = r.found ? r.directory : std::string();
    directory = cut(with_backslash(directory), kProgramDirMax);
    return st;
}

Status program_directory(FrameState& fs, std::string_view index_path, std::string& directory) {
    directory.clear();
    std::string name = std::string(index_path) + std::string(kSearchBatchName);
    dos::FindData fd;
    OpenFile h;
    if (fl_find_first(fs, name, 0, fd) != kStatusOk ||
        fl_open(fs, name, dos::kRead | dos::kDenyNone, h) != kStatusOk) {
        decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
        return kNoSearchBatch;
    }
    SearchLineReader r;
    std::array<uint8_t, 512> buffer{};
    while (!r.done) {
        uint16_t got = 0;
        if (fl_read(fs, h, buffer.data(), buffer.size(), got) != kStatusOk || got == 0) break;
        search_line_feed(r, buffer.data(), got);
    }
    h.close();
    return search_line_finish(r, directory);
}

bool same_directory(std::string_view a, std::string_view b) {
    std::string ca, cb;
    if (!canonical_directory(a, ca) || !canonical_directory(b, cb))
        return lower_ascii(without_backslash(a)) == lower_ascii(without_backslash(b));
    if (ca == cb) return true;
    // Different canonical paths may still share a host directory, so the host paths decide.
    // Trailing slashes are dropped, but a lone "/" is kept as the root.
    std::string ha, hb;
    if (!dos::host_path(ca, ha) || !dos::host_path(cb, hb)) return false;
    while (ha.size() > 1 && ha.back() == '/') ha.pop_back();
    while (hb.size() > 1 && hb.back() == '/') hb.pop_back();
    return ha == hb;
}

namespace {

// `inner` is `outer` or begins with it and the separator after it.
bool path_within(std::string outer, const std::string& inner, char separator) {
    while (!outer.empty() && outer.back() == separator) outer.pop_back();
    if (inner.compare(0, outer.size(), outer) != 0) return false;
    return inner.size() == outer.size() || inner[outer.size()] == separator;
}

}  // namespace

bool directory_within(std::string_view outer, std::string_view inner) {
    std::string co, ci;
    if (!canonical_directory(outer, co) || !canonical_directory(inner, ci))
        return path_within(lower_ascii(without_backslash(outer)), lower_ascii(inner), '\\');
    if (path_within(co, ci, '\\')) return true;
    std::string ho, hi;
    if (!dos::host_path(co, ho) || !dos::host_path(ci, hi)) return false;
    return path_within(ho, hi, '/');
}

bool is_main_index_list(FrameState& fs, std::string_view index_path, std::string& program_dir) {
    program_dir.clear();
    // Read into a local first, because program_directory yields "\" when there is no search line
    // and program_dir must stay empty then.
    std::string dir;
    if (program_directory(fs, index_path, dir) != kStatusOk) return false;
    program_dir = dir;
    return same_directory(index_path, dir);
}

void set_current_path(StoreState& ss, std::string_view path) {
    // Unlike locate_selected, this keeps the letter case and searches nothing.
    ss.current_path = cut(path, kCurrentPathMax);
}

}  // namespace qd::store
