// The directory cache (see dir_cache.h).
//
// Entries are keyed by the host path the resolver built; each remembers the
// directory's identity and modification time at its scan. On local file
// systems a watch (inotify) reports every change, by any process, as it is
// made: before a cached "no such name" is used, the pending reports are read
// and applied, so another process's new file is found at once whatever the
// clock says. Without a watch only the modification time tells, and it may be
// coarse (seconds on some shares, two seconds on FAT): a scan counts only
// when it began at least the granularity after the time was set, by the
// host's clock and, since a share's clock may differ, also after this
// process first saw that time.
//
// On a network or FUSE mount even that time may be old: the client kernel
// answers stat from its attribute cache for as long as the mount's
// attribute timeout, so a file another workstation made may not have moved
// the time yet. There a cached absence holds only for that timeout after
// the scan (it then hides nothing the mount itself would not); on the
// coherent settings the timeout is none, and every absence is scanned anew.
#include "platform/dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <climits>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"

namespace dos::detail {
namespace {

constexpr size_t kMaxDirs = 64;                        // directories kept, least recently used dropped
constexpr int64_t kDefaultGranularity = 2000000000;    // 2 s: FAT's, and more than any share's

struct CachedDir {
    std::string path;
    uint64_t dev = 0, ino = 0;
    struct timespec mtime = {};
    int64_t mtime_seen = 0;        // monotonic ns when this process first saw that mtime
    bool scan_trusted = false;     // unwatched: the scan began past the granularity
    bool remote = false;           // on a network or FUSE mount
    int64_t absence_until = 0;     // remote: monotonic ns until which an absence holds
    int wd = -1;                   // the watch, -1 none
    bool events = false;           // watch events applied since mtime was recorded
    uint64_t used = 0;
    // folded CP437 name -> the host names (UTF-8) that fold to it
    std::unordered_map<std::string, std::vector<std::string>> names;
};

std::unordered_map<std::string, CachedDir> g_dirs;
std::unordered_map<int, std::vector<std::string>> g_watched;  // wd -> paths of entries
int g_inotify = -1;
bool g_forked = false;
bool g_watching = true;
int64_t g_granularity = kDefaultGranularity;
uint64_t g_scans = 0, g_clock = 0;

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t now_ns(clockid_t clock) {
    struct timespec t;
    ::clock_gettime(clock, &t);
    return ns_of(t);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string folded(std::string_view dos_name) {
    std::string f(dos_name);
    for (char& c : f) c = fold_ascii(c);
    return f;
}

// File systems whose every change goes through this kernel, so a watch sees
// them all. Network and user-space file systems are left to the time rule.
bool local_file_system(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x4D44:      // vfat, msdos
    case 0x2011BAB0:  // exfat
        return true;
    default:
        return false;
    }
}

// Network and user-space file systems: what they say may be as old as the
// client's attribute cache lets it be.
bool remote_file_system(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546:  // fuse (GlusterFS, sshfs, ...)
    case 0x6969:      // nfs
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
    case 0x517B:      // smb
    case 0x01021997:  // 9p
    case 0x00C36400:  // ceph
    case 0x5346414F:  // afs
    case 0x73757245:  // coda
    case 0x564C:      // ncp
        return true;
    default:
        return false;
    }
}

// The attribute timeout of the mount of device `dev` in ns, from the
// options the kernel shows for it (NFS: noac, actimeo, acdirmin; SMB:
// actimeo). A FUSE mount's timeout is its daemon's and is not shown:
// taken as none. Read once per device.
int64_t attribute_timeout_ns(dev_t dev) {
    static std::unordered_map<uint64_t, int64_t> known;
    if (auto it = known.find(static_cast<uint64_t>(dev)); it != known.end()) return it->second;
    int64_t seconds = 0;
    if (FILE* f = std::fopen("/proc/self/mountinfo", "re")) {
        char line[4096];
        const std::string want = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
        while (std::fgets(line, sizeof line, f)) {
            // id parent major:minor root point options - type source super-options
            char id[32], parent[32], devno[64];
            if (std::sscanf(line, "%31s %31s %63s", id, parent, devno) != 3 || want != devno) continue;
            const char* super = std::strstr(line, " - ");
            if (!super) break;
            std::string opts = super;
            auto value = [&](const char* key) -> long {
                size_t at = opts.find(key);
                return at == std::string::npos ? -1 : std::strtol(opts.c_str() + at + std::strlen(key), nullptr, 10);
            };
            if (opts.find(",noac") != std::string::npos) break;
            long t = value("acdirmin=");
            if (t < 0) t = value("actimeo=");
            if (t > 0) seconds = t;
            break;
        }
        std::fclose(f);
    }
    return known[static_cast<uint64_t>(dev)] = seconds * 1000000000;
}

void unwatch(CachedDir& d) {
    if (d.wd < 0) return;
    auto it = g_watched.find(d.wd);
    if (it != g_watched.end()) {
        std::erase(it->second, d.path);
        if (it->second.empty()) {
            g_watched.erase(it);
            if (g_inotify >= 0) ::inotify_rm_watch(g_inotify, d.wd);
        }
    }
    d.wd = -1;
}

void drop(const std::string& path) {
    auto it = g_dirs.find(path);
    if (it == g_dirs.end()) return;
    unwatch(it->second);
    g_dirs.erase(it);
}

void drop_all() {
    g_dirs.clear();
    g_watched.clear();
    if (g_inotify >= 0) ::close(g_inotify);
    g_inotify = -1;
}

// A child made by fork() shares the parent's watch queue: reading it would
// take the parent's reports away. The child starts a cache of its own.
void own_process() {
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_forked = true; });
        return true;
    }();
    (void)registered;
    if (!g_forked) return;
    g_forked = false;
    g_dirs.clear();
    g_watched.clear();
    if (g_inotify >= 0) ::close(g_inotify);  // our copy only
    g_inotify = -1;
}

void add_name(CachedDir& d, const std::string& host_name) {
    std::string as_dos;
    if (host_name == "." || host_name == ".." || !host_name_to_dos(host_name, as_dos)) return;
    auto& v = d.names[folded(as_dos)];
    for (const std::string& n : v)
        if (n == host_name) return;
    v.push_back(host_name);
}

void remove_name(CachedDir& d, const std::string& host_name) {
    std::string as_dos;
    if (!host_name_to_dos(host_name, as_dos)) return;
    auto it = d.names.find(folded(as_dos));
    if (it == d.names.end()) return;
    std::erase(it->second, host_name);
    if (it->second.empty()) d.names.erase(it);
}

// Applies every pending watch report to the entries it concerns.
void read_events() {
    if (g_inotify < 0) return;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = ::read(g_inotify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EAGAIN: nothing more
        // A read that did not fill the buffer took every report there was.
        bool drained = static_cast<size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {  // reports were lost: nothing cached holds
                drop_all();
                return;
            }
            auto w = g_watched.find(ev->wd);
            if (w == g_watched.end()) continue;
            std::vector<std::string> paths = w->second;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                for (const std::string& p : paths) drop(p);
                continue;
            }
            std::string name = ev->len ? std::string(ev->name) : std::string();
            for (const std::string& p : paths) {
                auto it = g_dirs.find(p);
                if (it == g_dirs.end()) continue;
                CachedDir& d = it->second;
                d.events = true;
                if (name.empty()) continue;
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) add_name(d, name);
                if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) remove_name(d, name);
            }
        }
        if (drained) return;
    }
}

void evict_one() {
    auto oldest = g_dirs.end();
    for (auto it = g_dirs.begin(); it != g_dirs.end(); ++it)
        if (oldest == g_dirs.end() || it->second.used < oldest->second.used) oldest = it;
    if (oldest == g_dirs.end()) return;
    unwatch(oldest->second);
    g_dirs.erase(oldest);
}

// Scans `dir` afresh. nullptr when it cannot be read, or when `if_watched`
// and it cannot be watched.
CachedDir* fill(const std::string& dir, bool if_watched = false) {
    int64_t seen = 0;
    struct timespec old_mtime = {};
    uint64_t old_dev = 0, old_ino = 0;
    if (auto it = g_dirs.find(dir); it != g_dirs.end()) {
        seen = it->second.mtime_seen;
        old_mtime = it->second.mtime;
        old_dev = it->second.dev;
        old_ino = it->second.ino;
        drop(dir);
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    const bool watchable = g_watching && local_file_system(fd);
    if (if_watched && !watchable) {
        ::close(fd);
        return nullptr;
    }
    if (g_dirs.size() >= kMaxDirs) evict_one();
    CachedDir d;
    d.path = dir;
    d.dev = static_cast<uint64_t>(st.st_dev);
    d.ino = static_cast<uint64_t>(st.st_ino);
    d.mtime = st.st_mtim;
    // The watch comes before the scan, on the directory just opened, so no
    // change falls between the two.
    if (watchable) {
        if (g_inotify < 0) g_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_inotify >= 0) {
            const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_ONLYDIR;
            std::string self = "/proc/self/fd/" + std::to_string(fd);
            int wd = ::inotify_add_watch(g_inotify, self.c_str(), mask);
            if (wd >= 0) {
                d.wd = wd;
                g_watched[wd].push_back(dir);
            }
        }
    }
    int64_t mono = now_ns(CLOCK_MONOTONIC), real = now_ns(CLOCK_REALTIME);
    bool same = old_dev == d.dev && old_ino == d.ino && same_time(old_mtime, d.mtime) && seen != 0;
    d.mtime_seen = same ? seen : mono;
    d.scan_trusted = real - ns_of(d.mtime) >= g_granularity && mono - d.mtime_seen >= g_granularity;
    if (d.wd < 0 && remote_file_system(fd)) {
        d.remote = true;
        d.absence_until = mono + attribute_timeout_ns(st.st_dev);
    }

    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        unwatch(d);
        return nullptr;
    }
    ++g_scans;
    while (dirent* e = ::readdir(listing)) add_name(d, e->d_name);
    ::closedir(listing);
    d.used = ++g_clock;
    auto [it, inserted] = g_dirs.insert_or_assign(dir, std::move(d));
    return &it->second;
}

// The smallest host name of `d` that folds to `key`; false if none.
bool pick(const CachedDir& d, const std::string& key, std::string& found) {
    auto it = d.names.find(key);
    if (it == d.names.end() || it->second.empty()) return false;
    const std::string* best = &it->second.front();
    for (const std::string& n : it->second)
        if (n < *best) best = &n;
    found = *best;
    return true;
}

bool exists_on_host(const std::string& dir, const std::string& name, struct stat* entry = nullptr,
                    bool* known = nullptr) {
    struct stat st;
    if (::lstat(join_host(dir, name).c_str(), &st) != 0) return false;
    if (entry && known && !S_ISLNK(st.st_mode)) {
        *entry = st;
        *known = true;
    }
    return true;
}

// Whether a cached "no such name" of `d` holds, the directory being `st` now.
bool absence_holds(CachedDir& d, const struct stat& st) {
    if (d.wd >= 0) {
        if (same_time(d.mtime, st.st_mtim)) return true;
        // Changed: fine if the watch reported it (and so it was applied).
        if (!d.events) return false;
        d.mtime = st.st_mtim;
        d.events = false;
        return true;
    }
    if (d.remote && now_ns(CLOCK_MONOTONIC) >= d.absence_until) return false;
    return d.scan_trusted && same_time(d.mtime, st.st_mtim);
}

CachedDir* find(const std::string& dir) {
    auto it = g_dirs.find(dir);
    return it == g_dirs.end() ? nullptr : &it->second;
}

}  // namespace

void dir_cache_refresh() {
    own_process();
    // Every change that was complete when this call began has its report
    // in the queue by now.
    read_events();
}

bool dir_lookup(const std::string& dir, const std::string& dos_name, std::string& found, struct stat* entry,
                bool* entry_known, bool refreshed, const struct stat* dir_now) {
    if (entry_known) *entry_known = false;
    if (!refreshed) dir_cache_refresh();
    std::string key = folded(dos_name);
    // A watched directory's names are current once its reports are read:
    // a name that only one host name folds to is that name, if it is still
    // there, and a name that none folds to is not there while the path
    // still names the directory watched (another process may have renamed
    // it or one above it, which its watch does not tell).
    if (CachedDir* w = find(dir); w && w->wd >= 0) {
        auto it = w->names.find(key);
        if (it == w->names.end()) {
            struct stat st;
            if (dir_now) st = *dir_now;
            if ((dir_now || ::stat(dir.c_str(), &st) == 0) && S_ISDIR(st.st_mode) &&
                w->dev == static_cast<uint64_t>(st.st_dev) && w->ino == static_cast<uint64_t>(st.st_ino) &&
                absence_holds(*w, st)) {
                w->used = ++g_clock;
                return false;
            }
        } else if (it->second.size() == 1 && exists_on_host(dir, it->second.front(), entry, entry_known)) {
            w->used = ++g_clock;
            found = it->second.front();
            return true;
        }
    }
    std::string exact = cp437_to_utf8(dos_name);
    if (exists_on_host(dir, exact, entry, entry_known)) {
        found = exact;
        return true;
    }
    if (key != dos_name) {
        std::string lower = cp437_to_utf8(key);
        if (exists_on_host(dir, lower, entry, entry_known)) {
            found = lower;
            // The caller spells this directory's names otherwise than the
            // host does, and will again: watched, the directory answers each
            // later lookup with one look at the name instead of two.
            if (!find(dir)) fill(dir, true);
            return true;
        }
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        drop(dir);
        return false;
    }
    CachedDir* d = find(dir);
    if (d && (d->dev != static_cast<uint64_t>(st.st_dev) || d->ino != static_cast<uint64_t>(st.st_ino))) {
        drop(dir);
        d = nullptr;
    }
    if (d) {
        d->used = ++g_clock;
        std::string name;
        if (pick(*d, key, name)) {
            if (exists_on_host(dir, name, entry, entry_known)) {
                found = name;
                return true;
            }
            // Gone behind our back: whatever else is cached may be stale too.
        } else if (absence_holds(*d, st)) {
            return false;
        }
    }
    d = fill(dir);
    return d && pick(*d, key, found);
}

bool dir_names(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    dir_cache_refresh();
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    CachedDir* d = find(dir);
    if (d && (d->dev != static_cast<uint64_t>(st.st_dev) || d->ino != static_cast<uint64_t>(st.st_ino) ||
              !absence_holds(*d, st)))
        d = nullptr;
    if (!d) d = fill(dir);
    if (!d) return false;
    d->used = ++g_clock;
    for (const auto& [key, hosts] : d->names) names.insert(names.end(), hosts.begin(), hosts.end());
    return true;
}

void dir_entry_added(const std::string& dir, const std::string& host_name) {
    if (CachedDir* d = find(dir)) add_name(*d, host_name);
}

void dir_entry_removed(const std::string& dir, const std::string& host_name) {
    if (CachedDir* d = find(dir)) remove_name(*d, host_name);
}

void dir_forget(const std::string& host) {
    std::vector<std::string> gone;
    for (const auto& [path, d] : g_dirs)
        if (path == host || (path.size() > host.size() && path.compare(0, host.size(), host) == 0 &&
                             path[host.size()] == '/'))
            gone.push_back(path);
    for (const std::string& p : gone) drop(p);
}

void dir_cache_reset() {
    own_process();
    drop_all();
}

uint64_t dir_cache_scans() { return g_scans; }

bool dir_cache_watched(const std::string& dir) {
    CachedDir* d = find(dir);
    return d && d->wd >= 0;
}

void dir_cache_set_watching(bool on) {
    dir_cache_reset();
    g_watching = on;
}

void dir_cache_set_granularity_ns(int64_t ns) {
    dir_cache_reset();
    g_granularity = ns < 0 ? kDefaultGranularity : ns;
}

}  // namespace dos::detail
