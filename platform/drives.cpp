// Drive letters over host directories: the drive map, the current drive and
// each drive's current directory, directories (39h, 3Ah, 3Bh, 47h) and free
// space (36h).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/fault_internal.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace dos {
namespace {

// Keeps 26 drive slots, each pairing a host directory with its own current directory, plus the
// index of the current drive. reset_drives fills this shared table from the settings and the
// host's working directory, and the other calls read or update it. Calls that take a DOS path turn
// it into a ResolvedPath first. Making or removing a directory then passes the fault hook and the
// operation count before touching the host, and tells the directory cache and crash journal only
// after success.
struct Drive {
    bool mapped = false;
    std::string root;                 // host directory, no trailing '/' unless "/"
    std::vector<std::string> cwd;     // current directory below the root (CP437)
};

Drive g_drives[26];
// Zero-based, so 2 is C.
uint8_t g_current = 2;

// Resolves symbolic links, so that roots and the working directory can be compared as plain text
// in below().
std::string canonical_dir(const std::string& dir) {
    char buf[PATH_MAX];
    if (::realpath(dir.c_str(), buf)) return buf;
    std::string d = dir;  // missing: kept as given (the drive is "not ready")
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// `path` below `root` at a component boundary: the rest, else false.
bool below(const std::string& root, const std::string& path, std::string& rest) {
    // "/" already ends in the separator, so the boundary test further down would look one
    // character too far: for "/home" it would find 'h' and refuse.
    if (root == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        rest.clear();
        return true;
    }
    // Without this, root "/srv/dos" would also claim "/srv/dosbox", whose next character is 'b'.
    if (path[root.size()] != '/') return false;
    rest = path.substr(root.size() + 1);
    return true;
}

}  // namespace

namespace detail {

// Rebuilds the table in two steps: the settings decide the mapping and a default drive, then the
// host's working directory may override the current drive.
void reset_drives(const Settings& s) {
    for (Drive& d : g_drives) d = Drive{};
    auto map = s.drives;
    if (map.empty()) map = {{'C', "/"}};
    int first = -1;
    for (const auto& [letter, dir] : map) {
        char c = fold_ascii(letter);
        if (c < 'a' || c > 'z') continue;
        // A letter listed twice keeps the later directory; letters are matched without regard to
        // case.
        Drive& d = g_drives[c - 'a'];
        d.mapped = true;
        d.root = canonical_dir(dir);
        if (first < 0) first = c - 'a';
    }
    // C is preferred, then the first valid letter in the settings' order. With no valid letter the
    // index stays 2, though that drive is unmapped.
    g_current = g_drives[2].mapped ? 2 : static_cast<uint8_t>(first < 0 ? 2 : first);

    // The drive that holds the host's working directory becomes current, at
    // that directory (the longest root wins).
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return;
    std::string cwd = canonical_dir(buf);
    int best = -1;
    std::string best_rest;
    for (int i = 0; i < 26; ++i) {
        std::string rest;
        if (!g_drives[i].mapped || !below(g_drives[i].root, cwd, rest)) continue;
        // Both roots contain the same directory, so equal length means the same root, and the
        // lower letter keeps it.
        if (best >= 0 && g_drives[i].root.size() <= g_drives[best].root.size()) continue;
        best = i;
        best_rest = rest;
    }
    if (best < 0) return;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < best_rest.size()) {
        size_t end = best_rest.find('/', pos);
        if (end == std::string::npos) end = best_rest.size();
        std::string dos_name;
        if (end > pos && !host_name_to_dos(best_rest.substr(pos, end - pos), dos_name)) {
            parts.clear();  // a name DOS cannot spell: start at the root instead
            break;
        }
        if (end > pos) parts.push_back(dos_name);
        pos = end + 1;
    }
    // Length of the finished path: 3 for "C:\", then the names and the separators between them.
    // DOS and GAMES give 3 + 3 + 6 = 12, as in "C:\DOS\GAMES". If that is over the limit, the
    // drive starts at its root.
    size_t full = 3;
    for (size_t i = 0; i < parts.size(); ++i) full += parts[i].size() + (i ? 1 : 0);
    if (full > kMaxDosPath) parts.clear();
    g_current = static_cast<uint8_t>(best);
    g_drives[best].cwd = std::move(parts);
}

// Also refuses the 0xFF that drive_of returns for a bad number, so callers need no separate range
// check.
bool drive_mapped(uint8_t drive) { return drive < 26 && g_drives[drive].mapped; }

// Turns the DOS numbering (0 current, 1 A, 26 Z) into a table index: 3 gives 2, and 27 or more
// gives 0xFF.
uint8_t drive_of(uint8_t arg) {
    if (arg == 0) return g_current;
    if (arg > 26) return 0xFF;
    return static_cast<uint8_t>(arg - 1);
}

// The modulo only keeps the index inside the table: 26 would read A's slot, so the number has to
// be checked beforehand.
const std::string& drive_root(uint8_t drive) { return g_drives[drive % 26].root; }

const std::vector<std::string>& current_parts(uint8_t drive) { return g_drives[drive % 26].cwd; }

// Asks the host each time, so a drive whose directory appears later becomes ready without a reset.
bool drive_ready(uint8_t drive) {
    struct stat st;
    return drive_mapped(drive) && ::stat(g_drives[drive].root.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// Compares with the current directory of the path's own drive, which need not be the current
// drive.
bool is_current_dir(const ResolvedPath& r) {
    const auto& cwd = g_drives[r.drive % 26].cwd;
    if (cwd.size() != r.parts.size()) return false;
    for (size_t i = 0; i < cwd.size(); ++i)
        if (!same_name(cwd[i], r.parts[i])) return false;
    return true;
}

}  // namespace detail

using namespace detail;

uint8_t current_drive() { return g_current; }

// Takes a zero-based index, unlike get_current_dir. Readiness is not tested, so a mapped drive
// with a missing directory can be selected.
uint16_t select_drive(uint8_t drive) {
    if (!drive_mapped(drive)) {
        set_last_error(kInvalidDrive);
        return kInvalidDrive;
    }
    g_current = drive;
    return kOk;
}

// The result has no drive letter or leading backslash, so the root gives an empty string. On an
// unmapped drive, dir is left as it was.
uint16_t get_current_dir(uint8_t drive, std::string& dir) {
    uint8_t d = drive_of(drive);
    if (!drive_mapped(d)) {
        set_last_error(kInvalidDrive);
        return kInvalidDrive;
    }
    dir.clear();
    for (const auto& p : g_drives[d].cwd) {
        if (!dir.empty()) dir += '\\';
        dir += p;
    }
    return kOk;
}

uint16_t change_dir(std::string_view path) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, false, r)) return e;
        if (!r.exists || !r.is_dir) return kPathNotFound;
        // Only the named drive's directory moves; g_current stays, so a path on D leaves C
        // current.
        g_drives[r.drive].cwd = r.parts;
        return kOk;
    });
}

uint16_t make_dir(std::string_view path) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        // The root has no last name, so this must come before r.parts.back(), which needs a
        // non-empty list.
        if (r.parts.empty() || !r.parent_exists) return kPathNotFound;
        if (r.exists) return kAccessDenied;
        if (!valid_new_name(r.parts.back())) return kPathNotFound;
        // An injected failure returns here, before the operation is counted or the disk changed.
        if (uint16_t e = fault_point(FileCall::kMakeDir, r.drive, true)) return e;
        count_file_op();
        constexpr mode_t kMode = 0777;   // as the umask allows
        if (::mkdir(r.host.c_str(), kMode) != 0) {
            uint16_t e = host_error(errno, r.drive, true);
            return as_path_error(e);
        }
        keep_group_access(-1, r.host, r.host_parent, kMode);
        dir_entry_added(r.host_parent, name_of(r.host));
        // Must follow a successful mkdir: simulate_crash deletes a recorded directory with
        // everything in it, so recording one that already existed would lose its contents.
        crash_made_dir(r.host);
        // Queues the parent directory, which journal_flush syncs after the file data.
        journal_new_entry(r.host_parent);
        return kOk;
    });
}

uint16_t remove_dir(std::string_view path) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        if (!r.exists || !r.is_dir) return kPathNotFound;
        // Tested before the current directory, so the root gives access denied even when it is
        // current.
        if (r.parts.empty()) return kAccessDenied;  // the root
        if (is_current_dir(r)) return kCurrentDirectory;
        if (uint16_t e = fault_point(FileCall::kRemoveDir, r.drive, true)) return e;
        count_file_op();
        // rmdir takes only an empty directory; a full one fails here and its errno is translated
        // below.
        if (::rmdir(r.host.c_str()) != 0) {
            uint16_t e = host_error(errno, r.drive, true);
            return as_path_error(e);
        }
        dir_entry_removed(r.host_parent, name_of(r.host));
        dir_forget(r.host);
        crash_removed_dir(r.host);
        return kOk;
    });
}

namespace {

bool host_space(uint8_t d, uint64_t& avail, uint64_t& total) {
    struct statvfs v;
    if (::statvfs(drive_root(d).c_str(), &v) != 0) return false;
    avail = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
    total = static_cast<uint64_t>(v.f_blocks) * v.f_frsize;
    // A size from the settings replaces the host's free figure; the total is then raised if
    // needed, so free never exceeds total.
    for (const auto& [letter, bytes] : settings().free_bytes)
        if (fold_ascii(letter) == static_cast<char>('a' + d)) avail = bytes;
    if (total < avail) total = avail;
    return true;
}

}  // namespace

bool get_free_space(uint8_t drive, DiskFree& out) {
    uint8_t d = drive_of(drive);
    out = DiskFree{};
    if (!drive_mapped(d)) {
        set_last_error(kInvalidDrive);
        return false;
    }
    uint64_t avail = 0, total = 0;
    uint16_t e = run_call([&]() -> uint16_t {
        // Tested inside the lambda, so a repeated run looks at the directory afresh.
        if (!drive_ready(d)) {
            note_critical(d, 0x02, false);
            return kNotReady;
        }
        return host_space(d, avail, total) ? kOk : kGeneralFailure;
    });
    if (e != kOk) return false;
    // Clusters grow by powers of two until the free figure fits 16 bits, so
    // the free space is exact in 512-byte units wherever it can be, and a
    // large disk saturates rather than wraps.
    constexpr uint64_t kSector = 512;
    // With 1 GiB free, 32 sectors per cluster still give 65536 clusters, one too many, so it stops
    // at 64: 32768 clusters of 32 KiB. The limit of 0x8000 keeps the value within its 16-bit
    // field.
    uint64_t spc = 1;
    while (avail / (kSector * spc) > 0xFFFF && spc < 0x8000) spc *= 2;
    uint64_t cluster = kSector * spc;
    uint64_t free_clusters = avail / cluster;
    uint64_t all_clusters = total / cluster;
    out.bytes_per_sector = static_cast<uint16_t>(kSector);
    out.sectors_per_cluster = static_cast<uint16_t>(spc);
    out.available_clusters = static_cast<uint16_t>(free_clusters > 0xFFFF ? 0xFFFF : free_clusters);
    // The cluster size is chosen from the free space alone, so the total can saturate first: 4 GiB
    // in 32 KiB clusters is 131072, reported as 65535.
    out.total_clusters = static_cast<uint16_t>(all_clusters > 0xFFFF ? 0xFFFF : all_clusters);
    if (out.total_clusters < out.available_clusters) out.total_clusters = out.available_clusters;
    return true;
}

// Returns 0 for an unmapped or unready drive as well as a full one, and raises no critical error.
uint64_t free_bytes(uint8_t drive) {
    uint8_t d = drive_of(drive);
    uint64_t avail = 0, total = 0;
    if (!drive_mapped(d) || !drive_ready(d) || !host_space(d, avail, total)) return 0;
    return avail;
}

// True means the path resolved; r.exists is not consulted. On failure host keeps its old value.
bool host_path(std::string_view dos_path, std::string& host) {
    ResolvedPath r;
    if (resolve_path_quiet(dos_path, r) != kOk) return false;
    host = r.host;
    return true;
}

// The reverse of host_path: finds the deepest drive root covering a host directory and spells the
// rest as DOS names. On failure dos_path is empty and why holds the message.
uint16_t dos_path_of(const std::string& host_dir, std::string& dos_path, std::string& why) {
    namespace fsys = std::filesystem;
    dos_path.clear();
    why.clear();
    std::error_code ec;
    fsys::path target = fsys::absolute(host_dir, ec);
    // weakly_canonical accepts a path whose last parts do not exist yet.
    if (!ec) target = fsys::weakly_canonical(target, ec);
    if (ec) {
        why = "cannot resolve " + host_dir + ": " + ec.message();
        return kPathNotFound;
    }
    std::string resolved = target.string();
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    int best = -1;
    std::string best_root, best_rest;
    for (int i = 0; i < 26; ++i) {
        if (!g_drives[i].mapped) continue;
        // The root as it resolves now (it may have been made since the start).
        std::string root = canonical_dir(g_drives[i].root), rest;
        if (!below(root, resolved, rest)) continue;
        if (best >= 0 && root.size() <= best_root.size()) continue;  // equal: the lower letter stays
        best = i;
        best_root = root;
        best_rest = rest;
    }
    if (best < 0) {
        why = "no drive of the machine covers " + resolved + " (see QDPC_DRIVES)";
        return kInvalidDrive;
    }
    std::string d;
    d += static_cast<char>('A' + best);
    d += ":\\";
    size_t pos = 0;
    while (pos < best_rest.size()) {
        size_t end = best_rest.find('/', pos);
        if (end == std::string::npos) end = best_rest.size();
        std::string name = best_rest.substr(pos, end - pos), as_dos;
        pos = end + 1;
        if (name.empty()) continue;
        if (!host_name_to_dos(name, as_dos)) {
            why = "the name " + name + " has no code page 437 spelling";
            return kPathNotFound;
        }
        // At size 3 only "C:\" is there, which already ends in a backslash.
        if (d.size() > 3) d += '\\';
        d += as_dos;
    }
    // Counted in code page 437, one byte per character; the UTF-8 form is only for the message.
    if (d.size() > kMaxDosPath) {
        why = "the DOS path " + cp437_to_utf8(d) + " is longer than " + std::to_string(kMaxDosPath) +
              " characters, more than a DOS path holds";
        return kPathNotFound;
    }
    dos_path = std::move(d);
    return kOk;
}

// Rebuilds the full path, drive letter included, from the resolved parts. On error out is
// untouched.
uint16_t host_spelling(std::string_view path, std::string& out) {
    ResolvedPath r;
    uint16_t e = resolve_path_quiet(path, r);
    if (e != kOk) return e;
    out.assign(1, static_cast<char>('A' + r.drive));
    out += ":\\";
    for (size_t i = 0; i < r.parts.size(); ++i) {
        if (i) out += '\\';
        out += r.parts[i];
    }
    return kOk;
}

}  // namespace dos
