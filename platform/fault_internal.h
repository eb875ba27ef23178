// Between the file pieces and the fault-injecting mode (platform/fault.h).
#pragma once

#include <cstdint>
#include <string>

namespace dos::detail {

// kWrite is a write of bytes; kTruncate a write of none (cuts the file).
enum class FileCall : uint8_t {
    kCreate, kOpen, kRead, kWrite, kTruncate, kClose, kDelete, kRename, kReplace, kMakeDir, kRemoveDir
};

// At the start of a call's attempt, after its own checks: counts the call,
// crashes the machine at the set crash call, and answers whether the set
// fault fails it. kOk: go on. Otherwise the call returns that error at once
// (critical condition and extended error already noted) - except kDiskFull
// for a write, which then writes a short count.
uint16_t fault_point(FileCall call, uint8_t drive, bool writing);

// The crash journal's view of the changes; all are no-ops while it is off.
bool crash_journal_on();
void crash_before_data_change(uint64_t dev, uint64_t ino, const std::string& host);
void crash_created(uint64_t dev, uint64_t ino, const std::string& host);   // a new directory entry
void crash_before_delete(uint64_t dev, uint64_t ino, const std::string& host);
// Around a rename or replace: `over` when an existing file `to` is replaced.
void crash_before_rename(const std::string& to, bool over, uint64_t over_dev, uint64_t over_ino);
void crash_after_rename(const std::string& from, const std::string& to, uint64_t dev, uint64_t ino);
void crash_made_dir(const std::string& host);
void crash_removed_dir(const std::string& host);
void crash_flushed(uint64_t dev, uint64_t ino);      // its data is on the disk
void crash_dir_synced(const std::string& host_dir);  // its entries are on the disk
void crash_reset();

}  // namespace dos::detail
