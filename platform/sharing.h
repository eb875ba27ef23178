// File sharing between every handle of every process, kept as Linux
// open-file-description locks on reserved bytes far past any data, so that
// two handles of one process exclude each other as two processes do, and a
// killed process leaves nothing behind.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace dos::detail {

// Sharing field of the open mode, bits 4-6 shifted down.
enum : uint8_t { kShareCompat = 0, kShareDenyAll = 1, kShareDenyWrite = 2, kShareDenyRead = 3,
                 kShareDenyNone = 4 };

// What share_claim gives when the file server did not answer a lock call
// (the network is down, the server lost the descriptor's locks): neither a
// DOS error nor a sharing answer; share_lock_error() has the errno.
inline constexpr uint16_t kLocksLost = 0xFFFF;

// Checks the modes of every other handle of the file and marks the new one's,
// for the fresh descriptor `fd` of `host` (its access mode `fd_access`,
// O_RDONLY ..., and `mine`, what fstat gave for it). `access` 0 read, 1
// write, 2 both. kOk, kSharingViolation, kFileNotFound when `host` no longer
// names the file of `fd` (it was deleted or replaced while we waited), or
// kLocksLost. A lock call that fails for another reason (no lock manager, a
// server limited to 32-bit offsets) is passed over: the handle goes unmarked.
uint16_t share_claim(int fd, int fd_access, const struct stat& mine, const std::string& host, uint8_t access,
                     uint8_t sharing, bool read_only_file);

// The short exclusive gate around a check and the change that follows it
// (shared for a descriptor that cannot write). Closing the descriptor
// gives it back too.
void share_gate(int fd, int fd_access);
void share_ungate(int fd);

// Some handle (of any process) holds the file of `fd` open.
bool share_in_use(int fd);

// The errno behind the last claim's kLocksLost.
int share_lock_error();

}  // namespace dos::detail
