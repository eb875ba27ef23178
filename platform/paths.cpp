// DOS paths on the host: drive prefix, '\' or '/' separators, '.' and '..'
// kept inside the drive, every component matched case-insensitively through
// the directory cache (the exact host name first, then the folded one, then
// the cached names). Names are CP437 in DOS form and UTF-8 on the host.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dir_cache.h"
#include "platform/paths.h"

namespace dos::detail {
namespace {

CallState g_call;

std::string_view until_nul(std::string_view p) {
    size_t z = p.find('\0');
    return z == std::string_view::npos ? p : p.substr(0, z);
}

uint16_t resolve_impl(std::string_view path, bool check_ready, bool writing, ResolvedPath& out) {
    out = ResolvedPath{};
    std::string_view p = until_nul(path);
    uint8_t drive = current_drive();
    if (p.size() >= 2 && p[1] == ':') {
        char c = fold_ascii(p[0]);
        if (c < 'a' || c > 'z') return kInvalidDrive;
        drive = static_cast<uint8_t>(c - 'a');
        p.remove_prefix(2);
    }
    if (!drive_mapped(drive)) return kInvalidDrive;
    out.drive = drive;

    std::vector<std::string> parts;
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = current_parts(drive);
    size_t pos = 0;
    while (pos <= p.size()) {
        size_t end = p.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = p.size();
        std::string_view comp = p.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();  // never above the root
            continue;
        }
        if (comp.size() > kMaxComponent) return kPathNotFound;
        parts.emplace_back(comp);
    }
    size_t full = 3;  // "X:\"
    for (size_t i = 0; i < parts.size(); ++i) full += parts[i].size() + (i ? 1 : 0);
    if (full > kMaxDosPath) return kPathNotFound;

    std::string given_last = parts.empty() ? std::string() : parts.back();
    // A drive whose directory is gone is not ready. Found entries below the
    // root show that it is there; only otherwise is it looked at itself.
    auto not_ready = [&] {
        if (!check_ready || drive_ready(drive)) return false;
        note_critical(drive, 0x02, writing);
        return true;
    };
    if (parts.empty() && not_ready()) return kNotReady;

    std::string host = drive_root(drive);
    bool walking = true;  // every component so far exists as a directory
    struct stat& last_entry = out.entry;  // the entry last looked up, when the lookup saw it
    bool last_known = false;
    bool last_found = false;
    out.parent_exists = parts.empty();
    if (!parts.empty()) dir_cache_refresh();
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        if (last) {
            out.host_parent = host;
            out.parent_exists = walking;
        }
        std::string name;
        // The directory as the lookup of its own name saw it a moment ago.
        struct stat dir_now;
        bool dir_known = i > 0 && last_known;
        if (dir_known) dir_now = last_entry;
        if (last && walking && dir_known) {
            out.parent_known = true;
            out.parent_entry = dir_now;
        }
        if (walking && dir_lookup(host, parts[i], name, &last_entry, &last_known, true, dir_known ? &dir_now : nullptr)) {
            last_found = last;
            std::string as_dos;
            if (host_name_to_dos(name, as_dos)) parts[i] = as_dos;
            host = join_host(host, name);
            struct stat st;
            if (!last && !(last_known ? S_ISDIR(last_entry.st_mode)
                                      : ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                walking = false;
        } else {
            if (i == 0 && walking && not_ready()) return kNotReady;
            last_known = false;
            // Not there (yet): the name as the caller spelled it.
            host = join_host(host, cp437_to_utf8(parts[i]));
            walking = false;
        }
    }
    if (parts.empty()) out.host_parent = host;
    // The lookup of the last name answered for it: only the root, and a
    // name that is a symlink, are looked at once more.
    if (!parts.empty() && out.parent_exists && last_known) {
        out.exists = true;
        out.is_dir = S_ISDIR(last_entry.st_mode);
    } else if (out.parent_exists && (parts.empty() || last_found) && ::stat(host.c_str(), &last_entry) == 0) {
        out.exists = true;
        out.is_dir = S_ISDIR(last_entry.st_mode);
        last_known = true;
    }
    out.entry_known = out.exists && last_known;
    out.host = host;
    if (!parts.empty()) out.given_last = given_last;
    out.parts = std::move(parts);
    return kOk;
}

}  // namespace

uint16_t resolve_path(std::string_view path, bool writing, ResolvedPath& out) {
    uint16_t e = resolve_impl(path, true, writing, out);
    if (e != kInvalidDrive) return e;
    // As DOS does: the path is not found, 59h names the drive.
    note_extended(kInvalidDrive);
    return kPathNotFound;
}

uint16_t resolve_path_quiet(std::string_view path, ResolvedPath& out) {
    return resolve_impl(path, false, false, out);
}

bool valid_new_name(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (char ch : c) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x20 || std::string_view("\"*/:<>?\\|").find(ch) != std::string_view::npos)
            return false;
    }
    return true;
}

bool host_name_to_dos(const std::string& host_name, std::string& dos_name) {
    std::string d = utf8_to_cp437(host_name);
    if (cp437_to_utf8(d) != host_name) return false;
    dos_name = std::move(d);
    return true;
}

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    return true;
}

std::string join_host(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string parent_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

std::string name_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

CallState& call_state() { return g_call; }

void note_critical(uint8_t drive, uint8_t code, bool writing) {
    g_call.critical = true;
    g_call.drive = drive;
    g_call.code = code;
    g_call.writing = writing;
}

void note_extended(uint16_t error) { g_call.extended = error; }

bool network_error(int err) {
    switch (err) {
    case ENOTCONN: case EBADFD: case ESTALE: case EHOSTDOWN: case EHOSTUNREACH: case ENETDOWN:
    case ENETUNREACH: case ENETRESET: case ECONNABORTED: case ECONNRESET: case ECONNREFUSED:
    case ETIMEDOUT: case ENOLINK: case ECOMM: case EREMOTEIO: case ESHUTDOWN:
        return true;
    default:
        return false;
    }
}

uint16_t host_error(int err, uint8_t drive, bool writing) {
    if (err != 0) g_call.host_errno = err;
    switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EXDEV: return kNotSameDevice;
    case EROFS:
        note_critical(drive, 0x00, true);
        return kWriteProtect;
    case EIO:
        note_critical(drive, writing ? 0x0A : 0x0B, writing);
        return writing ? kWriteFault : kReadFault;
    default:
        if (network_error(err)) {
            // The file server is gone or has forgotten the file: a DOS
            // workstation met the redirector's critical error here, and a
            // retry can succeed once the server answers again.
            note_critical(drive, 0x02, writing);
            return kNotReady;
        }
        // EACCES, EPERM, EEXIST, EISDIR, ENOTEMPTY, EBUSY, a full directory:
        // DOS answers all of these with "access denied".
        return kAccessDenied;
    }
}

}  // namespace dos::detail
