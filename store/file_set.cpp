#include "store/file_set.h"

#include <algorithm>
#include <vector>

#include "core/arena_block.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "platform/dos.h"
#include "store/control_record.h"
#include "store/locate.h"

namespace qd::store {

namespace {

// Entry 13 names qd7 without a letter, a file no working index list has: it
// contributes nothing, as the other programs expect.
constexpr std::array<std::string_view, kFileSetCount> kPatterns = {
    kQdmap1Name,       kQdnName,           kDFamilyPattern,     kIFamilyPattern,    kHelpFamilyPattern,
    kQd0Name,          kControlRecordName, kQd2Name,            kFileRegisterName,  kDirectoryTableName,
    kScreenTextName,   kTerminalProfileName, "qd7.qdx",         kIndexRegisterName, kWordProcessorListName,
};

// Family members are 8.3 names: five digits at most after the three-letter stem.
constexpr uint32_t kFamilyMax = 99999;

uint16_t paragraphs_of(uint32_t size) {
    // size / 16 + 2, saturated: a block size that wrapped would claim a tiny
    // file and let a loader trust too small a block.
    uint32_t p = size / 16 + 2;
    return static_cast<uint16_t>(std::min<uint32_t>(p, 0xFFFF));
}

}  // namespace

FileSet::FileSet() {
    for (size_t i = 0; i < kFileSetCount; ++i) entries[i].pattern = kPatterns[i];
}

void select_all(FileSet& set) {
    for (auto& e : set.entries) e.selected = true;
}

Status file_set_scan(FrameState& fs, std::string_view path, FileSet& set, uint32_t& total) {
    total = 0;
    std::string dir = directory_form(path);
    set[Fs::qdh_family].selected = false;
    for (auto& e : set.entries) {
        if (!e.selected) continue;
        e.paragraphs = 0;
        e.time_value = 0;
        size_t star = e.pattern.find('*');
        if (star == std::string_view::npos) {
            dos::FindData fd;
            Status st = fl_find_first(fs, dir + std::string(e.pattern), 0, fd);
            if (st == kStatusAbandoned) return kScanAbandoned;
            if (st != kStatusOk) continue;
            e.time_value = fd.time;
            total += fd.size;  // 32-bit total, as the record of sizes has always been
            e.paragraphs = paragraphs_of(fd.size);
            continue;
        }
        std::string stem = dir + std::string(e.pattern.substr(0, star));
        std::string tail(e.pattern.substr(star + 1));
        for (uint32_t n = 1; n <= kFamilyMax; ++n) {
            dos::FindData fd;
            Status st = fl_find_first(fs, stem + std::to_string(n) + tail, 0, fd);
            if (st == kStatusAbandoned) return kScanAbandoned;
            if (st != kStatusOk) break;
            total += fd.size;
            // The sum wraps at 16 bits on purpose: the other programs compare it so.
            e.time_value = static_cast<uint16_t>(e.time_value + fd.time % 29);
        }
    }
    return kStatusOk;
}

Status refresh_time_stamps(FrameState& fs, std::string_view path, ControlRecord& rec) {
    struct Pair { Fs entry; Cw word; };
    static constexpr Pair kPairs[] = {
        {Fs::qdmap1, Cw::qdmtime},     {Fs::qdn, Cw::qdntime}, {Fs::qdd_family, Cw::qddtime},
        {Fs::qdi_family, Cw::qditime}, {Fs::qd0, Cw::qd0time}, {Fs::qd1, Cw::qd1time},
        {Fs::qd2, Cw::qd2time},        {Fs::qd3, Cw::qd3time}, {Fs::qd4, Cw::qd4time},
        {Fs::qd9, Cw::qd9time},
    };
    FileSet set;
    for (const Pair& p : kPairs) set[p.entry].selected = true;
    uint32_t total = 0;
    Status st = file_set_scan(fs, path, set, total);
    if (st != kStatusOk) return st;
    for (const Pair& p : kPairs) cr_set(rec, p.word, set[p.entry].time_value);
    return kStatusOk;
}

bool canonical_directory(std::string_view path, std::string& out) {
    std::string_view rest = path;
    uint8_t drive = dos::current_drive();  // 0 = A
    if (rest.size() >= 2 && rest[1] == ':') {
        char d = rest[0];
        d = upper_ascii(d);
        if (d < 'A' || d > 'Z') return false;
        drive = static_cast<uint8_t>(d - 'A');
        rest.remove_prefix(2);
    }
    std::string full;
    if (rest.empty() || rest.front() != '\\') {
        std::string cwd;
        if (dos::get_current_dir(static_cast<uint8_t>(drive + 1), cwd) != dos::kOk) return false;
        full = cwd;
        if (!full.empty()) full += '\\';
    }
    full += std::string(rest);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    out.assign(1, static_cast<char>('A' + drive));
    out += ":\\";
    for (const auto& p : parts) {
        out += upper_ascii(p);
        out += '\\';
    }
    return true;
}

namespace {

// A directory as the host spells it, so that each file named in it finds
// the directory at the first try.
std::string spelled_as_on_host(const std::string& dir) {
    std::string spelled;
    if (dos::host_spelling(dir, spelled) != dos::kOk) return dir;
    if (spelled.back() != '\\') spelled += '\\';
    return spelled;
}

// One file from source to target. The target carries the source's date and
// time; after a failure nothing of the target is left.
Status copy_one(FrameState& fs, const std::string& from, const std::string& to) {
    uint16_t paragraphs = std::min<uint16_t>(dos::largest_free_block() / 2, 4000);
    ArenaBlock block;
    uint16_t largest = 0;
    if (paragraphs == 0 || block.allocate(paragraphs, largest) != dos::kOk) return kCopyNoMemory;
    uint8_t* buffer = block.bytes();
    const uint16_t size = static_cast<uint16_t>(paragraphs * 16u);

    // Declared after the block: on a way out the files close before it is freed.
    OpenFile src, dst;
    uint16_t time = 0, date = 0;
    Status st = kStatusOk;
    if (fl_open(fs, from, dos::kReadWrite | dos::kDenyNone, src) != kStatusOk) return kCopyReadFailed;
    if (fl_get_file_time(fs, src, time, date) != kStatusOk) return kCopyReadFailed;
    if (fl_create(fs, to, 0, dst) != kStatusOk) return kCopyCreateFailed;
    // Reads of a buffer's worth and writes of what was read, many in one
    // call; the bytes may go by the host's own copy.
    constexpr uint16_t kPieces = 1024;
    for (;;) {
        uint32_t got = 0, written = 0;
        if (fl_copy_data(fs, src, dst, buffer, size, kPieces, got, written) != kStatusOk) {
            st = got == written ? kCopyReadFailed : kCopyWriteFailed;
            break;
        }
        if (written != got) {
            st = kCopyWriteFailed;  // a short write is a full disk
            break;
        }
        if (got < static_cast<uint32_t>(size) * kPieces) break;
    }
    block.free();
    src.close();
    if (st == kStatusOk && fl_set_file_time(fs, dst, time, date) != kStatusOk) st = kCopyWriteFailed;
    if (dst.close() != kStatusOk && st == kStatusOk) st = kCopyWriteFailed;
    // A partial target would pass for the whole file with a later run or reader.
    if (st != kStatusOk) fl_delete(fs, to);
    return st;
}

}  // namespace

Status pattern_copy(FrameState& fs, std::string_view source, std::string_view target,
                    std::string_view pattern, bool move) {
    // The same directory written two ways (or through two drive letters set
    // up on one host directory) would copy each file onto itself, truncating
    // it at the create.
    if (same_directory(source, target)) return kCopySameDirectory;
    std::string src_dir = spelled_as_on_host(directory_form(source));
    std::string dst_dir = spelled_as_on_host(directory_form(target));
    dos::FindData fd;
    if (fl_find_first(fs, src_dir + std::string(pattern), 0, fd) != kStatusOk) return kStatusOk;
    for (;;) {
        std::string from = src_dir + fd.name;
        Status st = copy_one(fs, from, dst_dir + fd.name);
        if (st != kStatusOk) return st;
        if (move) {
            st = fl_delete(fs, from);
            if (st != kStatusOk) return st;
        }
        if (fl_find_next(fs, fd) != kStatusOk) return kStatusOk;
    }
}

}  // namespace qd::store
