// Sharing marks. Map of the reserved bytes (from kBase, far past any data):
//
//   +0        gate: taken exclusively around check-and-mark, delete and rename
//   +1        open at all (every handle)
//   +2        open for reading     (handles in a sharing mode)
//   +3        open for writing     (handles in a sharing mode)
//   +4        denies reading
//   +5        denies writing
//   +6        open in a sharing mode
//   +0x1000+p open in compatibility mode by process p
//
// Every mark is a read lock of one byte held by the handle's own open file
// description; a check asks whether any other description holds a byte
// (F_OFD_GETLK with a write lock). The description dies with its process,
// and with it every mark.
//
// Compatibility mode, as DOS treats it with sharing loaded: compatibility
// opens of one process coexist; a compatibility open conflicts with any open
// in a sharing mode (of any process) and with a compatibility open of another
// process; a compatibility open for reading of a read-only file is taken as
// deny-write.
#include "platform/sharing.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/paths.h"

namespace dos::detail {
namespace {

constexpr off_t kBase = static_cast<off_t>(0x7fff000000000000LL);
constexpr off_t kGate = kBase + 0, kOpen = kBase + 1, kOpenRead = kBase + 2,
                kOpenWrite = kBase + 3, kDenyRead = kBase + 4, kDenyWrite = kBase + 5,
                kShared = kBase + 6, kCompat = kBase + 0x1000;
constexpr off_t kPidSpan = 0x400001;  // pid_max is at most 2^22

// The errno of a lock call of the claim under way that the file server
// could not answer (network_error), 0 while none has failed so.
int g_lock_error = 0;

void note_lock_failure() {
    int err = errno;
    if (network_error(err) && g_lock_error == 0) g_lock_error = err;
}

bool lock_held(int fd, off_t start, off_t len) {
    if (len <= 0) return false;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) {
        note_lock_failure();
        return false;
    }
    return l.l_type != F_UNLCK;
}

// A set of the bytes kBase + 1 ... kBase + 6: bit i stands for kBase + i.
using ByteSet = unsigned;
constexpr ByteSet bit(off_t at) { return 1u << (at - kBase); }

// Calls `each(start, length)` for every run of neighbouring bytes of the set,
// so that one lock call covers a run.
template <class Each>
bool for_runs(ByteSet bytes, Each each) {
    for (int i = 1; i <= 6; ++i) {
        if (!(bytes & (1u << i))) continue;
        int j = i;
        while (j < 6 && (bytes & (1u << (j + 1)))) ++j;
        if (each(kBase + i, static_cast<off_t>(j - i + 1))) return true;
        i = j;
    }
    return false;
}

// Whether another description holds any byte of the set.
bool any_held(int fd, ByteSet bytes) {
    return for_runs(bytes, [&](off_t start, off_t len) { return lock_held(fd, start, len); });
}

// A descriptor opened write-only cannot hold read locks; such a handle (only
// for a file the host lets us write but not read) goes unmarked.
void mark(int fd, off_t at, off_t len = 1) {
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = len;
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) note_lock_failure();
}

void mark_all(int fd, ByteSet bytes) {
    for_runs(bytes, [&](off_t start, off_t len) {
        mark(fd, start, len);
        return false;
    });
}

bool compatible(int fd, uint8_t access, uint8_t sharing, off_t own_compat) {
    bool reads = access != 1, writes = access != 0;
    if (sharing == kShareCompat) {
        // An open in a sharing mode, or another process's compatibility opens
        // around our own byte (no one marks the bytes between kShared and
        // kCompat, so the first look takes both).
        return !lock_held(fd, kShared, own_compat - kShared) &&
               !lock_held(fd, own_compat + 1, kCompat + kPidSpan - own_compat - 1);
    }
    if (lock_held(fd, kCompat, kPidSpan)) return false;
    bool deny_read = sharing == kShareDenyAll || sharing == kShareDenyRead;
    bool deny_write = sharing == kShareDenyAll || sharing == kShareDenyWrite;
    ByteSet conflicts = (reads ? bit(kDenyRead) : 0) | (writes ? bit(kDenyWrite) : 0) |
                        (deny_read ? bit(kOpenRead) : 0) | (deny_write ? bit(kOpenWrite) : 0);
    return !any_held(fd, conflicts);
}

// This process's number, asked once (again in a child made by fork()).
pid_t own_pid() {
    static pid_t pid = [] {
        ::pthread_atfork(nullptr, nullptr, [] { pid = ::getpid(); });
        return ::getpid();
    }();
    return pid;
}

}  // namespace

void share_gate(int fd, int fd_access) {
    // A descriptor that cannot write (a file the host keeps read-only) takes
    // the gate shared: it still waits for every writer's check.
    struct flock l {};
    l.l_type = fd_access == O_RDONLY ? F_RDLCK : F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kGate;
    l.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &l) != 0) {
        if (errno == EINTR) continue;
        note_lock_failure();
        break;
    }
}

void share_ungate(int fd) {
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kGate;
    l.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &l);
}

bool share_in_use(int fd) { return lock_held(fd, kOpen, 1); }

uint16_t share_claim(int fd, int fd_access, const struct stat& mine, const std::string& host, uint8_t access,
                     uint8_t sharing, bool read_only_file) {
    if (sharing == kShareCompat && access == 0 && read_only_file) sharing = kShareDenyWrite;
    off_t own_compat = kCompat + static_cast<off_t>(own_pid() % kPidSpan);
    g_lock_error = 0;
    share_gate(fd, fd_access);
    // Another process may have deleted or replaced the name since we opened
    // it; only the gate keeps that from happening between this look and the
    // marks.
    struct stat named;
    if (::stat(host.c_str(), &named) != 0 || mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
        share_ungate(fd);
        return kFileNotFound;
    }
    const bool fits = compatible(fd, access, sharing, own_compat);
    if (g_lock_error != 0) {   // an answer the server did not give is no answer
        share_ungate(fd);
        return kLocksLost;
    }
    if (!fits) {
        share_ungate(fd);
        return kSharingViolation;
    }
    if (sharing == kShareCompat) {
        mark(fd, kOpen);
        mark(fd, own_compat);
    } else {
        bool deny_read = sharing == kShareDenyAll || sharing == kShareDenyRead;
        bool deny_write = sharing == kShareDenyAll || sharing == kShareDenyWrite;
        mark_all(fd, bit(kOpen) | bit(kShared) | (access != 1 ? bit(kOpenRead) : 0) |
                         (access != 0 ? bit(kOpenWrite) : 0) | (deny_read ? bit(kDenyRead) : 0) |
                         (deny_write ? bit(kDenyWrite) : 0));
    }
    share_ungate(fd);
    return g_lock_error != 0 ? kLocksLost : static_cast<uint16_t>(kOk);
}

int share_lock_error() { return g_lock_error; }

}  // namespace dos::detail
