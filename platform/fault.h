// The fault-injecting mode of the file services, and the crash journal.
//
// Faults: with Settings.fail_at_file_op = n, the n-th file call that the
// chosen fault can meet fails the way that fault makes it fail on DOS, once;
// every other call runs on the real files as usual. The calls each fault
// meets, and how they fail:
//
//   fault      calls counted                         result
//   disk full  write (count > 0), make directory     write: half the bytes written, kOk
//                                                    (a short count); make dir: kAccessDenied
//   not ready  create, open, read, write, delete,    critical error "drive not ready"
//              rename, replace, make/remove dir      through 24h (Retry runs it again)
//   sharing    create, open, delete, rename, replace kAccessDenied with extended error 32
//                                                    (replace: kSharingViolation)
//
// Crash journal: with Settings.crash_journal (or a crash_at_file_op set) the
// platform keeps, still on the real files, what a power cut would take away:
// file data written but not yet flushed, and directory changes (new, deleted
// and renamed entries, made and removed directories) not yet written by a
// directory sync. simulate_crash() undoes both, newest first, so the files
// show what the disk would hold after the cut. With crash_at_file_op = n the
// machine does that before its n-th file call (every call above counts,
// close of a written file too) and the process is killed.
#pragma once

#include <cstdint>

namespace dos {

enum Fault : uint8_t { kFaultDiskFull = 0, kFaultNotReady = 1, kFaultSharing = 2 };

struct FaultCounts {
    uint32_t counted = 0;   // calls the set fault could meet, so far
    bool fired = false;     // the set call has come and was failed
    uint32_t calls = 0;     // every file call so far (the crash count)
};
FaultCounts fault_counts();

struct CrashUndo {
    uint32_t files_restored = 0;   // files whose unflushed data was dropped
    uint32_t entries_undone = 0;   // directory changes taken back
};
// Undoes what was not durable and starts a fresh journal. Handles stay open
// (a test closes them or restarts the machine right after).
CrashUndo simulate_crash();

}  // namespace dos
