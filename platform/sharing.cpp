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

// A descriptor opened write-only cannot hold read locks; such a handle (only
// for a file the host lets us write but not read) goes unmarked.
void mark(int fd, off_t at) {
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) note_lock_failure();
}

bool compatible(int fd, uint8_t access, uint8_t sharing, off_t own_compat) {
    bool reads = access != 1, writes = access != 0;
    if (sharing == kShareCompat) {
        if (lock_held(fd, kShared, 1)) return false;
        // Another process's compatibility opens, around our own byte.
        return !lock_held(fd, kCompat, own_compat - kCompat) &&
               !lock_held(fd, own_compat + 1, kCompat + kPidSpan - own_compat - 1);
    }
    if (lock_held(fd, kCompat, kPidSpan)) return false;
    if (reads && lock_held(fd, kDenyRead, 1)) return false;
    if (writes && lock_held(fd, kDenyWrite, 1)) return false;
    bool deny_read = sharing == kShareDenyAll || sharing == kShareDenyRead;
    bool deny_write = sharing == kShareDenyAll || sharing == kShareDenyWrite;
    if (deny_read && lock_held(fd, kOpenRead, 1)) return false;
    if (deny_write && lock_held(fd, kOpenWrite, 1)) return false;
    return true;
}

}  // namespace

void share_gate(int fd) {
    // A descriptor that cannot write (a file the host keeps read-only) takes
    // the gate shared: it still waits for every writer's check.
    int acc = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    struct flock l {};
    l.l_type = acc == O_RDONLY ? F_RDLCK : F_WRLCK;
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

uint16_t share_claim(int fd, const std::string& host, uint8_t access, uint8_t sharing,
                     bool read_only_file) {
    if (sharing == kShareCompat && access == 0 && read_only_file) sharing = kShareDenyWrite;
    off_t own_compat = kCompat + static_cast<off_t>(::getpid() % kPidSpan);
    g_lock_error = 0;
    share_gate(fd);
    struct stat mine, named;
    if (::fstat(fd, &mine) != 0 || ::stat(host.c_str(), &named) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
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
    mark(fd, kOpen);
    if (sharing == kShareCompat) {
        mark(fd, own_compat);
    } else {
        mark(fd, kShared);
        if (access != 1) mark(fd, kOpenRead);
        if (access != 0) mark(fd, kOpenWrite);
        if (sharing == kShareDenyAll || sharing == kShareDenyRead) mark(fd, kDenyRead);
        if (sharing == kShareDenyAll || sharing == kShareDenyWrite) mark(fd, kDenyWrite);
    }
    share_ungate(fd);
    return g_lock_error != 0 ? kLocksLost : kOk;
}

int share_lock_error() { return g_lock_error; }

}  // namespace dos::detail
