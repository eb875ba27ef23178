// Between the file pieces and the fault, crash and kill hooks
// (platform/fault.h). The hooks are built into the test machine only
// (QD_FAULT_HOOKS, see platform/CMakeLists.txt); the programs people get
// have the empty inlines at the end, and no setting that turns a hook on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace dos::detail {

// kWrite is a write of bytes; kTruncate a write of none (cuts the file).
enum class FileCall : uint8_t {
    kCreate, kOpen, kRead, kWrite, kTruncate, kClose, kDelete, kRename, kReplace, kMakeDir, kRemoveDir
};

#if QD_FAULT_HOOKS

// The QDPC_ variables of the hooks, read into `s` by load_settings().
void load_hook_settings(Settings& s);
// The test machine's settings files (dos::settings_files): true, with none
// unless QDPC_SYSTEM_SETTINGS is set, so that no test meets the host's own;
// when it is, the system file it names (empty: none) and the user's file
// below XDG_CONFIG_HOME (never ~/.config).
bool test_settings_files(SettingsFiles& files);

// At the start of a call's attempt, after its own checks: counts the call,
// crashes the machine at the set crash call, and answers whether the set
// fault fails it. kOk: go on. Otherwise the call returns that error at once
// (critical condition and extended error already noted) - except kDiskFull
// for a write, which then writes a short count.
uint16_t fault_point(FileCall call, uint8_t drive, bool writing);

// The kill-test hook: counts a changing file operation, ends the process at the set one.
void count_file_op();

// The socket of the system log: the test's own where QDPC_SYSTEM_LOG names
// one, else none (the test machine never writes to the host's log).
std::string system_log_socket();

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
void crash_reset();   // also the counts of the fault and kill hooks

#else  // the machine of the programs people get: no hooks

inline void load_hook_settings(Settings&) {}
inline bool test_settings_files(SettingsFiles&) { return false; }
inline uint16_t fault_point(FileCall, uint8_t, bool) { return kOk; }
inline void count_file_op() {}
inline std::string system_log_socket() { return "/dev/log"; }
inline bool crash_journal_on() { return false; }
inline void crash_before_data_change(uint64_t, uint64_t, const std::string&) {}
inline void crash_created(uint64_t, uint64_t, const std::string&) {}
inline void crash_before_delete(uint64_t, uint64_t, const std::string&) {}
inline void crash_before_rename(const std::string&, bool, uint64_t, uint64_t) {}
inline void crash_after_rename(const std::string&, const std::string&, uint64_t, uint64_t) {}
inline void crash_made_dir(const std::string&) {}
inline void crash_removed_dir(const std::string&) {}
inline void crash_flushed(uint64_t, uint64_t) {}
inline void crash_dir_synced(const std::string&) {}
inline void crash_reset() {}

#endif

}  // namespace dos::detail
