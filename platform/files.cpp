// DOS file handles over host descriptors: create, open with access and
// sharing modes, read, write, seek, close, delete, rename, attributes, date
// and time, and the extended error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/dir_cache.h"
#include "platform/fault_internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sharing.h"

namespace dos {
namespace {

using namespace detail;

// Handles 0-4 are DOS's standard devices; files get 5 and up.
constexpr Handle kFirstHandle = 5;
constexpr int kHandles = 255;
constexpr uint64_t kMaxPosition = 0xFFFFFFFFu;  // DOS positions are 32 bits

struct OpenFile {
    bool used = false;
    int fd = -1;
    uint8_t access = 0;      // 0 read, 1 write, 2 both
    uint8_t drive = 0;
    bool written = false;
    bool scratch = false;
    bool time_set = false;   // 57h/01 was called: the stamp wins over later writes
    bool written_since_time = false;
    uint16_t set_time = 0, set_date = 0;
    uint64_t dev = 0, ino = 0;
    std::string host;
    // Where the descriptor stands, as this handle's own calls moved it
    // (nobody else shares the descriptor); -1 when a copy moved it.
    int64_t position = 0;
    uint64_t unsent = 0;     // bytes written since the file's writeback was last started
};

OpenFile g_files[kHandles];
uint16_t g_last_error = 0;
int g_last_host_errno = 0;

OpenFile* file_of(Handle h) {
    if (h < kFirstHandle || h >= kFirstHandle + kHandles) return nullptr;
    OpenFile& f = g_files[h - kFirstHandle];
    return f.used ? &f : nullptr;
}

int free_slot() {
    for (int i = 0; i < kHandles; ++i)
        if (!g_files[i].used) return i;
    return -1;
}

bool sharing_enforced() { return settings().dos_major >= 3; }

// The read-only attribute is the host's write permission: the owner's write
// bit, and for anyone but root whether the host would let us write at all.
// `writable_fd`: a descriptor of the file open for writing shows the latter.
bool read_only(const struct stat& st, const std::string& host, bool writable_fd = false) {
    if (!(st.st_mode & S_IWUSR)) return true;
    if (writable_fd) return false;
    return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

uint16_t fail(uint16_t e) {
    set_last_error(e);
    return e;
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Opened without waiting (a name that turned into a FIFO must not hang the
// call), then made blocking: F_SETFL sets only the status flags, of which
// this descriptor has no other.
void make_blocking(int fd) { ::fcntl(fd, F_SETFL, 0); }

// A descriptor for a handle. Read/write where the host allows, so that the
// sharing marks and gate can be taken whatever the DOS access; the DOS access
// itself is enforced by read_file and write_file. `fd_access` gets the
// descriptor's access mode.
int open_host(const std::string& host, uint8_t access, int& fd_access) {
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd_access = O_RDWR;
    int fd = ::open(host.c_str(), O_RDWR | common);
    if (fd < 0 && access != 2 &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        fd_access = access == 0 ? O_RDONLY : O_WRONLY;
        fd = ::open(host.c_str(), fd_access | common);
    }
    if (fd >= 0) make_blocking(fd);
    return fd;
}

void fill_slot(int slot, int fd, uint8_t access, const ResolvedPath& r, const struct stat& st,
               Handle& h) {
    OpenFile& f = g_files[slot];
    f = OpenFile{};
    f.used = true;
    f.fd = fd;
    f.access = access;
    f.drive = r.drive;
    f.dev = static_cast<uint64_t>(st.st_dev);
    f.ino = static_cast<uint64_t>(st.st_ino);
    f.host = r.host;
    h = static_cast<Handle>(kFirstHandle + slot);
}

void note_write(OpenFile& f) {
    f.written = true;
    f.written_since_time = true;
    if (!f.scratch) journal_written(f.dev, f.ino, f.host);
}

// A probe descriptor for the checks of delete and rename; -1 when the host
// will not open the file at all (then nobody can hold it open through us).
// `fd_access` gets its access mode.
int probe(const std::string& host, int& fd_access) {
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int mode : {O_RDWR, O_RDONLY, O_WRONLY}) {
        int fd = ::open(host.c_str(), mode | common);
        if (fd >= 0) {
            fd_access = mode;
            return fd;
        }
    }
    return -1;
}

// The probe of a delete or rename; closed, with its gate, at the end of its
// scope. Opened for writing it also shows that the host lets us write the file.
struct Probe {
    Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() { close_fd(fd); }
    bool writable() const { return fd >= 0 && access == O_RDWR; }
    int fd = -1;
    int access = O_RDONLY;
};

void probe_for_change(const std::string& host, Probe& p) {
    if (sharing_enforced()) p.fd = probe(host, p.access);
}

// Takes the probe's gate; a held file gives kSharingViolation (the probe
// is then closed). Otherwise the probe is left for release().
uint16_t claim_for_change(Probe& p) {
    if (!sharing_enforced() || p.fd < 0) return kOk;
    share_gate(p.fd, p.access);
    if (share_in_use(p.fd)) {
        close_fd(p.fd);   // with the gate: a description's locks go with it
        p.fd = -1;
        return kSharingViolation;
    }
    return kOk;
}

// Open handles follow their file to its new name (for the flush journal).
void moved(const struct stat& st, const std::string& to) {
    for (OpenFile& f : g_files)
        if (f.used && f.dev == static_cast<uint64_t>(st.st_dev) &&
            f.ino == static_cast<uint64_t>(st.st_ino))
            f.host = to;
}

// The probe closed, and with it its gate.
void release(Probe& p) {
    close_fd(p.fd);
    p.fd = -1;
}

bool stat_of(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

// What stat() gives for a resolved path: as its lookup saw it, if it did.
bool stat_of(const ResolvedPath& r, struct stat& st) {
    if (!r.entry_known) return stat_of(r.host, st);
    st = r.entry;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Rename without replacing: the target was checked absent, and stays so.
int rename_noreplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

void to_tm(uint16_t time, uint16_t date, struct tm& t) {
    int h, m, s, y, mo, d;
    unpack_time(time, h, m, s);
    unpack_date(date, y, mo, d);
    t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
}

void apply_time(const OpenFile& f) {
    struct tm t;
    to_tm(f.set_time, f.set_date, t);
    time_t when = ::mktime(&t);
    if (when == static_cast<time_t>(-1)) return;
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = when;
    ts[1].tv_nsec = 0;
    ::futimens(f.fd, ts);
}

}  // namespace

namespace detail {

void reset_files(const Settings&) {
    for (OpenFile& f : g_files) {
        close_fd(f.fd);
        f = OpenFile{};
    }
    g_last_error = 0;
    g_last_host_errno = 0;
    dir_cache_reset();
    journal_reset();
    crash_reset();
}

void set_last_error(uint16_t error, int host_errno) {
    g_last_error = error;
    g_last_host_errno = host_errno;
}

int open_fd_of(uint64_t dev, uint64_t ino) {
    for (const OpenFile& f : g_files)
        if (f.used && f.dev == dev && f.ino == ino) return f.fd;
    return -1;
}

}  // namespace detail

namespace {

// What both creates do once the host file is open: the descriptor made
// blocking (if it was opened without waiting), a regular file checked, a name
// new to the directory told to the directory cache and the crash journal,
// and the compatibility share claimed (a file someone holds is never cut).
// `st` is the open file's. On any failure the descriptor is closed.
uint16_t adopt_created(int fd, bool nonblocking, const ResolvedPath& r, bool is_new, struct stat& st) {
    if (nonblocking) make_blocking(fd);
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        close_fd(fd);
        return network_error(err) ? host_error(err, r.drive, true) : static_cast<uint16_t>(kAccessDenied);
    }
    if (!S_ISREG(st.st_mode)) {
        close_fd(fd);
        return kAccessDenied;
    }
    if (is_new) {
        dir_entry_added(r.host_parent, name_of(r.host));
        crash_created(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), r.host);
        journal_new_entry(r.host_parent);
    }
    if (sharing_enforced()) {
        uint16_t c = share_claim(fd, O_RDWR, st, r.host, 2, kShareCompat, false);
        if (c == kLocksLost) {
            int err = share_lock_error();
            close_fd(fd);
            return host_error(err, r.drive, true);
        }
        if (c != kOk) {
            close_fd(fd);
            if (c == kSharingViolation) note_extended(kSharingViolation);
            return kAccessDenied;
        }
    }
    return kOk;
}

}  // namespace

uint16_t create_file(std::string_view path, uint16_t attributes, Handle& h) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        if (r.parts.empty() || (attributes & (kAttrDirectory | kAttrVolume))) return kAccessDenied;
        struct stat st;
        if (r.exists) {
            if (r.is_dir || !stat_of(r, st) || !S_ISREG(st.st_mode) || read_only(st, r.host))
                return kAccessDenied;
        } else if (!valid_new_name(r.given_last)) {
            return kPathNotFound;
        }
        int slot = free_slot();
        if (slot < 0) return kTooManyOpenFiles;
        if (uint16_t e = fault_point(FileCall::kCreate, r.drive, true)) return e;
        count_file_op();
        mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
        int fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
        if (fd < 0) {
            uint16_t e = host_error(errno, r.drive, true);
            return as_path_error(e);
        }
        if (uint16_t e = adopt_created(fd, true, r, !r.exists, st)) return e;
        if (!r.exists) keep_group_access(fd, r.host, r.host_parent, mode, r.parent_known ? &r.parent_entry : nullptr, &st);
        if (r.exists)
            crash_before_data_change(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), r.host);
        // Only a file with bytes is cut: ext4 takes a cut to nothing as a
        // file being replaced and starts writing it out at its close.
        if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
            int err = errno;
            close_fd(fd);
            return host_error(err, r.drive, true);
        }
        fill_slot(slot, fd, 2, r, st, h);
        note_write(g_files[slot]);
        return kOk;
    });
}

uint16_t create_new_file(std::string_view path, uint16_t attributes, Handle& h) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        if (r.parts.empty() || (attributes & (kAttrDirectory | kAttrVolume))) return kAccessDenied;
        if (r.exists) return kFileExists;
        if (!valid_new_name(r.given_last)) return kPathNotFound;
        int slot = free_slot();
        if (slot < 0) return kTooManyOpenFiles;
        if (uint16_t e = fault_point(FileCall::kCreate, r.drive, true)) return e;
        count_file_op();
        mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
        // O_EXCL and no truncation: a file truncated to nothing is written
        // back when it is closed (ext4), which a new file must not cost.
        // What O_EXCL makes is always a new regular file: nothing to wait for.
        int fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST) return kFileExists;
            uint16_t e = host_error(errno, r.drive, true);
            return as_path_error(e);
        }
        struct stat st;
        if (uint16_t e = adopt_created(fd, false, r, true, st)) return e;
        keep_group_access(fd, r.host, r.host_parent, mode, r.parent_known ? &r.parent_entry : nullptr, &st);
        fill_slot(slot, fd, 2, r, st, h);
        note_write(g_files[slot]);
        return kOk;
    });
}

uint16_t open_file(std::string_view path, uint8_t mode, Handle& h) {
    return run_call([&]() -> uint16_t {
        uint8_t access = mode & 0x07;
        // DOS 2 knows only the access bits.
        uint8_t sharing = sharing_enforced() ? (mode >> 4) & 0x07 : 0;
        if (access > 2 || sharing > kShareDenyNone) return kInvalidAccess;
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, access != 0, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        if (!r.exists) return kFileNotFound;
        if (r.is_dir) return kAccessDenied;
        int slot = free_slot();
        if (slot < 0) return kTooManyOpenFiles;
        if (uint16_t e = fault_point(FileCall::kOpen, r.drive, access != 0)) return e;
        // A name deleted or replaced between our open and the sharing check
        // is opened again, so the handle always belongs to the named file.
        for (int attempt = 0; attempt < 3; ++attempt) {
            int fd_access = O_RDWR;
            int fd = open_host(r.host, access, fd_access);
            if (fd < 0) return host_error(errno, r.drive, access != 0);
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                int err = errno;
                close_fd(fd);
                return network_error(err) ? host_error(err, r.drive, access != 0) : static_cast<uint16_t>(kAccessDenied);
            }
            if (!S_ISREG(st.st_mode)) {
                close_fd(fd);
                return kAccessDenied;
            }
            bool ro = read_only(st, r.host, fd_access == O_RDWR);
            if (ro && access != 0) {
                close_fd(fd);
                return kAccessDenied;
            }
            if (sharing_enforced()) {
                uint16_t c = share_claim(fd, fd_access, st, r.host, access, sharing, ro);
                if (c == kLocksLost) {
                    int err = share_lock_error();
                    close_fd(fd);
                    return host_error(err, r.drive, access != 0);
                }
                if (c == kFileNotFound) {
                    close_fd(fd);
                    continue;
                }
                if (c != kOk) {
                    close_fd(fd);
                    note_extended(kSharingViolation);
                    return kAccessDenied;
                }
            }
            fill_slot(slot, fd, access, r, st, h);
            return kOk;
        }
        return kFileNotFound;
    });
}

uint16_t close_file(Handle h) {
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    if (f->written) {
        fault_point(FileCall::kClose, f->drive, true);  // never fails; counts for a crash
        count_file_op();
    }
    if (f->time_set && f->written_since_time) apply_time(*f);
    close_fd(f->fd);
    *f = OpenFile{};
    return kOk;
}

uint16_t read_file(Handle h, void* buffer, uint16_t count, uint16_t& got) {
    got = 0;
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    if (f->access == 1) return fail(kAccessDenied);
    if (count == 0) return kOk;
    if (!buffer) return fail(kInvalidData);
    return run_call([&]() -> uint16_t {
        if (uint16_t e = fault_point(FileCall::kRead, f->drive, false)) return e;
        size_t done = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        while (done < count) {
            ssize_t n = ::read(f->fd, out + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int err = errno;
                // Back where the call began, as if nothing was read.
                if (done) ::lseek(f->fd, -static_cast<off_t>(done), SEEK_CUR);
                return host_error(err, f->drive, false);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        if (f->position >= 0) f->position += static_cast<int64_t>(done);
        got = static_cast<uint16_t>(done);
        return kOk;
    });
}

uint16_t write_file(Handle h, const void* buffer, uint16_t count, uint16_t& written) {
    written = 0;
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    if (f->access == 0) return fail(kAccessDenied);
    if (count && !buffer) return fail(kInvalidData);
    return run_call([&]() -> uint16_t {
        bool full = false;  // the fault mode's full disk: a short count
        if (uint16_t e = fault_point(count ? FileCall::kWrite : FileCall::kTruncate, f->drive, true)) {
            if (e != kDiskFull) return e;
            full = true;
        }
        count_file_op();
        off_t start = f->position;
        if (start < 0 && (start = ::lseek(f->fd, 0, SEEK_CUR)) < 0) return host_error(errno, f->drive, true);
        f->position = start;
        crash_before_data_change(f->dev, f->ino, f->host);
        if (count == 0) {
            if (::ftruncate(f->fd, start) != 0) return host_error(errno, f->drive, true);
            note_write(*f);
            return kOk;
        }
        size_t room = static_cast<uint64_t>(start) >= kMaxPosition
                          ? 0
                          : static_cast<size_t>(kMaxPosition - static_cast<uint64_t>(start));
        size_t want = count < room ? count : room;
        if (full) want /= 2;
        size_t done = 0;
        auto* in = static_cast<const unsigned char*>(buffer);
        while (done < want) {
            ssize_t n = ::write(f->fd, in + done, want - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // full: short count
            if (n < 0) {
                int err = errno;
                ::lseek(f->fd, start, SEEK_SET);  // a retry writes the same bytes at the same place
                return host_error(err, f->drive, true);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        f->position = start + static_cast<int64_t>(done);
        if (done) {
            note_write(*f);
            if (!f->scratch) journal_wrote(f->fd, done, f->unsent);
        }
        written = static_cast<uint16_t>(done);
        return kOk;
    });
}

namespace {

// The bytes of `s` still to come, at most `size`, and where `s` stands.
template <class Count>
uint16_t bytes_to_come(OpenFile& s, uint64_t size, off_t& at, Count& count) {
    count = 0;
    at = ::lseek(s.fd, 0, SEEK_CUR);
    struct stat st;
    if (at < 0 || ::fstat(s.fd, &st) != 0) return host_error(errno, s.drive, false);
    if (st.st_size > at) count = static_cast<Count>(std::min<uint64_t>(size, static_cast<uint64_t>(st.st_size - at)));
    return kOk;
}

// Moves `want` bytes from s (at `in`) to d (at `out`): the kernel's copy where
// the host has it for these two files, else through `buffer`. `done` gets the
// bytes moved; a full disk stops short without an error. A failing read
// is reported as one (`read_failed`), so the caller can tell the two apart.
// `moved_positions`: both descriptors stand `done` further on (the kernel's
// copy moves them); otherwise the caller sets them.
uint16_t move_bytes(OpenFile& s, OpenFile& d, off_t in, off_t out, size_t want, unsigned char* buffer,
                    size_t buffer_size, size_t& done, bool& read_failed, bool& moved_positions) {
    done = 0;
    read_failed = false;
    moved_positions = true;
    bool kernel = true;
    while (done < want) {
        if (kernel) {
            ssize_t n = ::copy_file_range(s.fd, nullptr, d.fd, nullptr, want - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            // Not for these files (another file system, a kernel without it),
            // the source shorter than it was, or an error that the plain
            // read and write below tell apart.
            kernel = false;
            moved_positions = false;
            continue;
        }
        ssize_t n = ::pread(s.fd, buffer, std::min(want - done, buffer_size), in + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read_failed = true;
            return host_error(errno, s.drive, false);
        }
        if (n == 0) break;  // the source was cut meanwhile
        size_t put = 0;
        while (put < static_cast<size_t>(n)) {
            ssize_t w = ::pwrite(d.fd, buffer + put, static_cast<size_t>(n) - put,
                                 out + static_cast<off_t>(done + put));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                done += put;
                return kOk;
            }
            if (w < 0) return host_error(errno, d.drive, true);
            if (w == 0) break;
            put += static_cast<size_t>(w);
        }
        done += put;
        if (put < static_cast<size_t>(n)) break;
    }
    return kOk;
}


// One read of `size` bytes and the write of what was read.
uint16_t copy_piece(OpenFile* s, OpenFile* d, void* buffer, uint16_t size, uint16_t& got, uint16_t& written) {
    got = written = 0;
    // The read: its fault point, and what it would deliver.
    off_t in = 0;
    uint16_t count = 0;
    uint16_t e = run_call([&]() -> uint16_t {
        if (uint16_t f = fault_point(FileCall::kRead, s->drive, false)) return f;
        return bytes_to_come(*s, size, in, count);
    });
    if (e != kOk || count == 0) return e;
    // The write of what was read, as write_file makes it.
    bool read_failed = false, source_moved = false;
    size_t source_by = 0;
    e = run_call([&]() -> uint16_t {
        read_failed = false;
        source_moved = false;
        source_by = 0;
        bool full = false;
        if (uint16_t f = fault_point(FileCall::kWrite, d->drive, true)) {
            if (f != kDiskFull) return f;
            full = true;
        }
        count_file_op();
        off_t out = ::lseek(d->fd, 0, SEEK_CUR);
        if (out < 0) return host_error(errno, d->drive, true);
        crash_before_data_change(d->dev, d->ino, d->host);
        size_t room = static_cast<uint64_t>(out) >= kMaxPosition
                          ? 0
                          : static_cast<size_t>(kMaxPosition - static_cast<uint64_t>(out));
        size_t want = count < room ? count : room;
        if (full) want /= 2;
        size_t done = 0;
        uint16_t m = move_bytes(*s, *d, in, out, want, static_cast<unsigned char*>(buffer), size, done, read_failed,
                                source_moved);
        if (done) note_write(*d);
        if (m != kOk) {
            // Both back where they were, so that a retry writes the same
            // bytes at the same place.
            ::lseek(s->fd, in, SEEK_SET);
            ::lseek(d->fd, out, SEEK_SET);
            source_moved = false;
            return m;
        }
        if (!source_moved && ::lseek(d->fd, out + static_cast<off_t>(done), SEEK_SET) < 0)
            return host_error(errno, d->drive, true);
        source_by = done;
        written = static_cast<uint16_t>(done);
        return kOk;
    });
    if (e != kOk && read_failed) return e;  // as a failed read: nothing read, nothing written
    // What was read is behind the source's position, as after read_file.
    got = count;
    if (!source_moved || source_by != count) ::lseek(s->fd, in + static_cast<off_t>(count), SEEK_SET);
    return e;
}

// Whether a fault, crash or kill hook may act at some call: a copy then
// goes piece by piece, so that each acts exactly where it would.
bool hooks_armed() {
    const Settings& st = settings();
    return st.fail_at_file_op != 0 || st.crash_at_file_op != 0 || st.kill_at_file_op != 0 || crash_journal_on();
}

// Up to `pieces` pieces in one move of the bytes, with no hook armed: the
// calls are counted as the pieces would count them.
uint16_t copy_pieces_at_once(OpenFile* s, OpenFile* d, void* buffer, uint16_t size, uint16_t pieces, uint32_t& got,
                             uint32_t& written) {
    got = written = 0;
    off_t in = 0;
    uint32_t count = 0;
    uint16_t e = run_call([&]() -> uint16_t {
        return bytes_to_come(*s, static_cast<uint64_t>(size) * pieces, in, count);
    });
    if (e != kOk) return e;
    // The reads and writes the piece by piece loop would make.
    uint32_t full = count / size, rest = count % size;
    uint32_t writes = full + (rest ? 1 : 0);
    uint32_t reads = writes + (rest == 0 && full < pieces ? 1 : 0);
    for (uint32_t k = 0; k < reads; ++k) fault_point(FileCall::kRead, s->drive, false);
    if (count == 0) return kOk;
    return run_call([&]() -> uint16_t {
        for (uint32_t k = 0; k < writes; ++k) {
            fault_point(FileCall::kWrite, d->drive, true);
            count_file_op();
        }
        off_t out = ::lseek(d->fd, 0, SEEK_CUR);
        if (out < 0) return host_error(errno, d->drive, true);
        size_t room = static_cast<uint64_t>(out) >= kMaxPosition
                          ? 0
                          : static_cast<size_t>(kMaxPosition - static_cast<uint64_t>(out));
        size_t want = count < room ? count : room;
        size_t done = 0;
        bool read_failed = false, moved = false;
        uint16_t m = move_bytes(*s, *d, in, out, want, static_cast<unsigned char*>(buffer), size, done, read_failed,
                                moved);
        if (done) note_write(*d);
        if (m != kOk) {
            ::lseek(s->fd, in, SEEK_SET);
            ::lseek(d->fd, out, SEEK_SET);
            got = read_failed ? 0 : count;
            return m;
        }
        if (!moved && ::lseek(d->fd, out + static_cast<off_t>(done), SEEK_SET) < 0)
            return host_error(errno, d->drive, true);
        written = static_cast<uint32_t>(done);
        // A short write ends the loop at its piece: the source stands behind it.
        got = done < count ? std::min<uint32_t>(count, (written / size + 1) * size) : count;
        if (!moved || done != got) ::lseek(s->fd, in + static_cast<off_t>(got), SEEK_SET);
        return kOk;
    });
}

}  // namespace

uint16_t copy_file_data(Handle from, Handle to, void* buffer, uint16_t size, uint16_t pieces, uint32_t& got,
                        uint32_t& written) {
    got = written = 0;
    OpenFile* s = file_of(from);
    OpenFile* d = file_of(to);
    if (!s || !d) return fail(kInvalidHandle);
    if (s->access == 1 || d->access == 0) return fail(kAccessDenied);
    if (size == 0 || pieces == 0) return kOk;
    s->position = d->position = -1;   // the copy moves both descriptors its own way
    if (!buffer) return fail(kInvalidData);
    if (pieces > 1 && !hooks_armed()) return copy_pieces_at_once(s, d, buffer, size, pieces, got, written);
    for (uint16_t k = 0; k < pieces; ++k) {
        uint16_t g = 0, w = 0;
        uint16_t e = copy_piece(s, d, buffer, size, g, w);
        got += g;
        written += w;
        if (e != kOk || w != g || g < size) return e;
    }
    return kOk;
}

uint16_t seek_file(Handle h, int32_t offset, uint8_t method, uint32_t& position) {
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    int64_t base = 0;
    if (method == kSeekCur) {
        off_t cur = f->position >= 0 ? f->position : ::lseek(f->fd, 0, SEEK_CUR);
        if (cur < 0) return fail(kSeekError);
        base = cur;
    } else if (method == kSeekEnd) {
        struct stat st;
        if (::fstat(f->fd, &st) != 0) return fail(kSeekError);
        base = st.st_size;
    } else if (method != kSeekSet) {
        return fail(kInvalidFunction);
    }
    int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > kMaxPosition) return fail(kSeekError);
    if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        f->position = -1;
        return fail(kSeekError);
    }
    f->position = target;
    position = static_cast<uint32_t>(target);
    return kOk;
}

uint16_t delete_file(std::string_view path) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        if (!r.exists) return kFileNotFound;
        struct stat st;
        if (r.is_dir || !stat_of(r, st)) return kAccessDenied;
        // The probe first: opened for writing, it answers the read-only check.
        Probe p;
        probe_for_change(r.host, p);
        if (read_only(st, r.host, p.writable())) return kAccessDenied;
        if (uint16_t e = fault_point(FileCall::kDelete, r.drive, true)) return e;
        if (claim_for_change(p) != kOk) {
            note_extended(kSharingViolation);
            return kAccessDenied;
        }
        count_file_op();
        crash_before_delete(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), r.host);
        if (::unlink(r.host.c_str()) != 0) {
            int err = errno;
            release(p);
            return host_error(err, r.drive, true);
        }
        dir_entry_removed(r.host_parent, name_of(r.host));
        journal_gone(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
        release(p);
        return kOk;
    });
}

namespace {

// The checks rename and replace share; `to_host` gets the target name.
uint16_t prepare_move(std::string_view from, std::string_view to, ResolvedPath& a,
                      ResolvedPath& b, struct stat& sa) {
    if (uint16_t e = resolve_path(from, true, a)) return e;
    if (uint16_t e = resolve_path(to, true, b)) return e;
    if (a.drive != b.drive) return kNotSameDevice;
    if (!a.parent_exists) return kPathNotFound;
    if (!a.exists) return kFileNotFound;
    if (!b.parent_exists) return kPathNotFound;
    if (a.parts.empty() || b.parts.empty()) return kAccessDenied;
    if (!stat_of(a, sa)) return kFileNotFound;
    return kOk;
}

// The directory cache follows a rename.
void moved_entry(const ResolvedPath& a, const std::string& to_dir, const std::string& to) {
    dir_entry_removed(parent_of(a.host), name_of(a.host));
    if (a.is_dir) dir_forget(a.host);
    dir_entry_added(to_dir, name_of(to));
}

}  // namespace

uint16_t rename_file(std::string_view from, std::string_view to) {
    return run_call([&]() -> uint16_t {
        ResolvedPath a, b;
        struct stat sa, sb;
        if (uint16_t e = prepare_move(from, to, a, b, sa)) return e;
        bool case_only = b.exists && stat_of(b, sb) && same_file(sa, sb);
        if (b.exists && !case_only) return kAccessDenied;
        if (!valid_new_name(b.given_last)) return kPathNotFound;
        std::string target = join_host(b.host_parent, cp437_to_utf8(b.given_last));
        if (case_only && target == a.host) return kOk;
        if (uint16_t e = fault_point(FileCall::kRename, a.drive, true)) return e;
        Probe p;
        if (!a.is_dir) probe_for_change(a.host, p);
        if (claim_for_change(p) != kOk) {
            note_extended(kSharingViolation);
            return kAccessDenied;
        }
        bool scratch = !a.is_dir && is_scratch(static_cast<uint64_t>(sa.st_dev),
                                               static_cast<uint64_t>(sa.st_ino));
        if (!scratch) journal_flush();
        count_file_op();
        crash_before_rename(target, false, 0, 0);
        int rc = case_only ? ::rename(a.host.c_str(), target.c_str())
                           : rename_noreplace(a.host, target);
        if (rc != 0) {
            int err = errno;
            release(p);
            uint16_t e = host_error(err, a.drive, true);
            return as_path_error(e);
        }
        release(p);
        moved_entry(a, b.host_parent, target);
        crash_after_rename(a.host, target, static_cast<uint64_t>(sa.st_dev), static_cast<uint64_t>(sa.st_ino));
        if (!a.is_dir) moved(sa, target);
        if (scratch) return kOk;
        sync_dir(b.host_parent);
        if (parent_of(a.host) != b.host_parent) sync_dir(parent_of(a.host));
        return kOk;
    });
}

uint16_t replace_file(std::string_view from, std::string_view to) {
    return run_call([&]() -> uint16_t {
        ResolvedPath a, b;
        struct stat sa, sb;
        if (uint16_t e = prepare_move(from, to, a, b, sa)) return e;
        if (a.is_dir) return kAccessDenied;
        bool target_exists = b.exists && stat_of(b, sb);
        if (target_exists) {
            if (b.is_dir || read_only(sb, b.host)) return kAccessDenied;
            if (same_file(sa, sb)) return kOk;
        } else if (!valid_new_name(b.given_last)) {
            return kPathNotFound;
        }
        std::string target =
            target_exists ? b.host : join_host(b.host_parent, cp437_to_utf8(b.given_last));
        // Both gates, always in the same order, so two replaces cannot wait
        // on each other.
        bool a_first = !target_exists || sa.st_dev < sb.st_dev ||
                       (sa.st_dev == sb.st_dev && sa.st_ino < sb.st_ino);
        if (uint16_t e = fault_point(FileCall::kReplace, a.drive, true)) return e;
        const std::string& first = a_first ? a.host : target;
        const std::string& second = a_first ? target : a.host;
        Probe p1, p2;
        probe_for_change(first, p1);
        if (claim_for_change(p1) != kOk) {
            note_extended(kSharingViolation);
            return kSharingViolation;
        }
        if (target_exists) probe_for_change(second, p2);
        if (claim_for_change(p2) != kOk) {
            release(p1);
            note_extended(kSharingViolation);
            return kSharingViolation;
        }
        journal_flush();
        count_file_op();
        crash_before_rename(target, target_exists, static_cast<uint64_t>(sb.st_dev), static_cast<uint64_t>(sb.st_ino));
        if (::rename(a.host.c_str(), target.c_str()) != 0) {
            int err = errno;
            release(p2);
            release(p1);
            uint16_t e = host_error(err, a.drive, true);
            return as_path_error(e);
        }
        if (target_exists)
            journal_gone(static_cast<uint64_t>(sb.st_dev), static_cast<uint64_t>(sb.st_ino));
        release(p2);
        release(p1);
        moved_entry(a, b.host_parent, target);
        crash_after_rename(a.host, target, static_cast<uint64_t>(sa.st_dev), static_cast<uint64_t>(sa.st_ino));
        moved(sa, target);
        sync_dir(b.host_parent);
        if (parent_of(a.host) != b.host_parent) sync_dir(parent_of(a.host));
        return kOk;
    });
}

uint16_t get_attributes(std::string_view path, uint16_t& attributes) {
    return run_call([&]() -> uint16_t {
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, false, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        struct stat st;
        if (!r.exists || !stat_of(r.host, st)) return kFileNotFound;
        // The archive bit is not kept on the host: files always show it.
        uint16_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        if (read_only(st, r.host)) a |= kAttrReadOnly;
        attributes = a;
        return kOk;
    });
}

uint16_t set_attributes(std::string_view path, uint16_t attributes) {
    return run_call([&]() -> uint16_t {
        if (attributes & (kAttrDirectory | kAttrVolume)) return kAccessDenied;
        ResolvedPath r;
        if (uint16_t e = resolve_path(path, true, r)) return e;
        if (!r.parent_exists) return kPathNotFound;
        struct stat st;
        if (!r.exists || !stat_of(r.host, st)) return kFileNotFound;
        // Only the read-only bit has a host form (the write permission);
        // hidden, system and archive are accepted and not kept.
        if (S_ISDIR(st.st_mode)) return kOk;
        mode_t mode = st.st_mode & 07777;
        mode_t want = (attributes & kAttrReadOnly) ? (mode & ~static_cast<mode_t>(0222))
                                                   : (mode | S_IWUSR);
        if (want == mode) return kOk;
        if (::chmod(r.host.c_str(), want) != 0) return host_error(errno, r.drive, true);
        return kOk;
    });
}

uint16_t get_file_time(Handle h, uint16_t& time, uint16_t& date) {
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    if (f->time_set) {
        time = f->set_time;
        date = f->set_date;
        return kOk;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return fail(kAccessDenied);
    struct tm t;
    time_t when = st.st_mtime;
    if (!::localtime_r(&when, &t)) return fail(kAccessDenied);
    if (t.tm_year + 1900 < 1980) {  // before DOS's epoch: its first day
        time = 0;
        date = pack_date(1980, 1, 1);
        return kOk;
    }
    time = pack_time(t.tm_hour, t.tm_min, t.tm_sec);
    date = pack_date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return kOk;
}

uint16_t set_file_time(Handle h, uint16_t time, uint16_t date) {
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    f->time_set = true;
    f->set_time = time;
    f->set_date = date;
    apply_time(*f);
    f->written_since_time = false;
    return kOk;
}

uint16_t get_device_info(Handle h, uint16_t& info) {
    info = 0;
    if (h < kFirstHandle) {
        // The standard devices, where the host keeps them: a regular file
        // behind one is a file redirected to, on the current drive.
        struct stat st;
        if (::fstat(h, &st) != 0) return fail(kInvalidHandle);
        if (S_ISREG(st.st_mode)) {
            info = static_cast<uint16_t>(current_drive() & 0x3F);
            return kOk;
        }
        info = 0x80;
        if (::isatty(h)) info |= 0x03;
        return kOk;
    }
    OpenFile* f = file_of(h);
    if (!f) return fail(kInvalidHandle);
    info = static_cast<uint16_t>((f->drive & 0x3F) | (f->written ? 0 : 0x40));
    return kOk;
}

uint16_t extended_error() { return g_last_error; }

int last_host_error() { return g_last_host_errno; }

void mark_scratch(Handle h) {
    OpenFile* f = file_of(h);
    if (!f) return;
    f->scratch = true;
    journal_scratch(f->dev, f->ino);
}

uint16_t pack_time(int hour, int minute, int second) {
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    return static_cast<uint16_t>((clamp(hour, 23) << 11) | (clamp(minute, 59) << 5) |
                                 (clamp(second, 59) / 2));
}

uint16_t pack_date(int year, int month, int day) {
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    return static_cast<uint16_t>(((clamp(year, 1980, 2107) - 1980) << 9) |
                                 (clamp(month, 1, 12) << 5) | clamp(day, 1, 31));
}

void unpack_time(uint16_t time, int& hour, int& minute, int& second) {
    hour = time >> 11;
    minute = (time >> 5) & 0x3F;
    second = (time & 0x1F) * 2;
}

void unpack_date(uint16_t date, int& year, int& month, int& day) {
    year = 1980 + (date >> 9);
    month = (date >> 5) & 0x0F;
    day = date & 0x1F;
}

}  // namespace dos
