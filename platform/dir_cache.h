// Between the path and file pieces: the cache of host directories' names,
// case-folded, behind every case-insensitive lookup.
//
// A directory's names are read at its first scan and kept current by this
// process's own changes (the hooks below) and by what the kernel reports of
// every change to it (an inotify watch, on file systems whose changes all
// pass through this kernel). What the cache says is never trusted past a
// change by another process:
//  - a cached name is confirmed on the host (lstat of the exact name) before
//    it is used;
//  - a cached "no such name" holds only while the directory's identity
//    (dev, ino) is unchanged and either every change since the scan came in
//    as a watch event, or (no watch: network shares and other file systems
//    whose changes may come from elsewhere) its modification time (ns) is
//    unchanged and the scan began more than the time granularity after that
//    time was set, as far as this process can tell (see dir_cache.cpp): a
//    coarse clock cannot then hide a file made in the same tick; on a
//    network or FUSE mount, whose stat may be as old as the mount's
//    attribute timeout, also only within that timeout after the scan
//    (none on a FUSE mount, whose timeout the kernel does not show).
// Anything else is answered by a fresh scan.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dos::detail {

// Reads what the watches reported since the last call: a lookup made after
// it sees every change another process completed before it.
void dir_cache_refresh();

// Finds `dos_name` (CP437) in the host directory `dir`. A watched directory
// answers from its cache: the one host name that folds to it (confirmed on
// the host), or no such name while the path still names that directory.
// Otherwise the exact spelling, the folded (lower-case) spelling, then the
// cache; a scan only when the cache cannot answer. `found` gets the host's
// name; where host names differ only in case, the exact spelling or else
// the smallest. When the entry was seen on the way and is no symlink,
// `entry` gets what stat() would give and `entry_known` is set (saving the
// caller a stat of its own). `refreshed`: dir_cache_refresh() was called
// for this DOS call already. `dir_now`: what stat() gave for `dir` itself
// in this call, if the caller has it.
bool dir_lookup(const std::string& dir, const std::string& dos_name, std::string& found,
                struct stat* entry = nullptr, bool* entry_known = nullptr, bool refreshed = false,
                const struct stat* dir_now = nullptr);

// Every name (UTF-8, as the host spells it) of the host directory `dir` that
// has a CP437 form, "." and ".." left out: from the cache while a cached
// absence would hold, else by a fresh scan. False when `dir` cannot be read
// (errno tells why).
bool dir_names(const std::string& dir, std::vector<std::string>& names);

// This process made or removed the entry `host_name` (UTF-8) in `dir`.
void dir_entry_added(const std::string& dir, const std::string& host_name);
void dir_entry_removed(const std::string& dir, const std::string& host_name);
// The host path `host` (and everything below it) was removed or renamed.
void dir_forget(const std::string& host);

// Drops every cached directory (configure(), a simulated crash).
void dir_cache_reset();

// For tests: scans made so far; the watch switched off (the modification-
// time rule alone, as on a network share) and the granularity it assumes.
uint64_t dir_cache_scans();
bool dir_cache_watched(const std::string& dir);   // cached, and under a watch
void dir_cache_set_watching(bool on);
void dir_cache_set_granularity_ns(int64_t ns);

}  // namespace dos::detail
