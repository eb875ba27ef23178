// Find first / next (4Eh / 4Fh) over a host directory. DOS wildcards: a
// name and an extension field split at the last '.', '*' fills the rest of
// its field, '?' matches one character or the end of the field; letters
// match in either case. Entries come in order of name, case folded, so every
// run lists a directory the same way.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/dir_cache.h"
#include "platform/paths.h"

namespace dos {
namespace {

using namespace detail;

void split_field(std::string_view name, std::string_view& base, std::string_view& ext) {
    if (name == "." || name == "..") {  // the directory entries have no extension
        base = name;
        ext = {};
        return;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        base = name;
        ext = {};
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

bool field_matches(std::string_view pattern, std::string_view field) {
    size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == '*') return true;
        if (p == '?') continue;  // one character, or the end of the field
        if (i >= field.size() || fold_ascii(p) != fold_ascii(field[i])) return false;
    }
    return field.size() <= i;
}

bool name_matches(std::string_view pattern, std::string_view name) {
    std::string_view pb, pe, nb, ne;
    split_field(pattern, pb, pe);
    split_field(name, nb, ne);
    return field_matches(pb, nb) && field_matches(pe, ne);
}

bool folded_less(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(fold_ascii(a[i]));
        unsigned char y = static_cast<unsigned char>(fold_ascii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ only in case: still one order
}

bool wanted(const struct stat& st, uint16_t search) {
    if (S_ISDIR(st.st_mode)) return (search & kAttrDirectory) != 0;
    return S_ISREG(st.st_mode);
}

// Fills the entry for the next pending name that still exists as it did.
uint16_t deliver(FindData& fd) {
    while (!fd.pending.empty()) {
        std::string name = std::move(fd.pending.back());
        fd.pending.pop_back();
        struct stat st;
        if (::stat(join_host(fd.dir_host, cp437_to_utf8(name)).c_str(), &st) != 0) {
            if (errno == ENOENT) {
                // Gone since the listing: the next search reads the directory anew.
                if (fd.vanished == 0) dir_forget(fd.dir_host);
                ++fd.vanished;
            }
            continue;
        }
        if (!wanted(st, fd.search_attributes)) continue;
        bool dir = S_ISDIR(st.st_mode);
        fd.attributes = dir ? kAttrDirectory : kAttrArchive;
        if (!dir && !(st.st_mode & S_IWUSR)) fd.attributes |= kAttrReadOnly;
        fd.size = dir ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
        struct tm t;
        time_t when = st.st_mtime;
        if (::localtime_r(&when, &t) && t.tm_year + 1900 >= 1980) {
            fd.time = pack_time(t.tm_hour, t.tm_min, t.tm_sec);
            fd.date = pack_date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        } else {
            fd.time = 0;
            fd.date = pack_date(1980, 1, 1);
        }
        fd.name = std::move(name);
        return kOk;
    }
    return kNoMoreFiles;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) { return name_matches(pattern, name); }

uint16_t find_first(std::string_view pattern, uint16_t attributes, FindData& fd) {
    return run_call([&]() -> uint16_t {
        fd = FindData{};
        size_t z = pattern.find('\0');
        if (z != std::string_view::npos) pattern = pattern.substr(0, z);
        size_t cut = pattern.find_last_of("\\/");
        std::string_view dir_part, name_part;
        if (cut != std::string_view::npos) {
            dir_part = pattern.substr(0, cut + 1);
            name_part = pattern.substr(cut + 1);
        } else if (pattern.size() >= 2 && pattern[1] == ':') {
            dir_part = pattern.substr(0, 2);
            name_part = pattern.substr(2);
        } else {
            name_part = pattern;
        }
        ResolvedPath r;
        // "." so that "C:" and "" mean the current directory of the drive.
        std::string dir = std::string(dir_part) + ".";
        if (uint16_t e = resolve_path(dir, false, r)) return e;
        if (!r.exists || !r.is_dir) return kPathNotFound;
        if (name_part.empty()) return kFileNotFound;

        std::vector<std::string> names;
        // Subdirectories list "." and ".." first, as DOS does.
        if (!r.parts.empty() && (attributes & kAttrDirectory)) {
            for (const char* special : {".", ".."})
                if (name_matches(name_part, special)) names.emplace_back(special);
        }
        size_t specials = names.size();
        std::vector<std::string> listing;   // names without a CP437 spelling are left out: DOS cannot reach them
        if (!dir_names(r.host, listing)) {
            uint16_t he = host_error(errno, r.drive, false);
            return as_path_error(he);
        }
        for (const std::string& host_name : listing) {
            std::string dos_name;
            if (!host_name_to_dos(host_name, dos_name) || !name_matches(name_part, dos_name)) continue;
            names.push_back(std::move(dos_name));
        }
        std::sort(names.begin() + static_cast<long>(specials), names.end(), folded_less);
        std::reverse(names.begin(), names.end());  // taken from the back
        fd.pending = std::move(names);
        fd.dir_host = r.host;
        fd.dos_dir = std::string(dir_part);
        fd.search_attributes = attributes;
        uint16_t e = deliver(fd);
        return e == kNoMoreFiles ? static_cast<uint16_t>(kFileNotFound) : e;
    });
}

uint16_t find_next(FindData& fd) {
    uint16_t e = deliver(fd);
    if (e != kOk) set_last_error(e);
    return e;
}

}  // namespace dos
