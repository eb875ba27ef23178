// Between the file pieces: the handle table as the durability journal sees
// it, and the journal itself.
#pragma once

#include <cstdint>
#include <string>

namespace dos::detail {

// The descriptor of an open handle on the host file (dev, ino); -1 if none.
int open_fd_of(uint64_t dev, uint64_t ino);

// Durability journal: host files this process wrote since the last rename.
void journal_written(uint64_t dev, uint64_t ino, const std::string& host);
// `bytes` more were written to the journalled file open as `fd`; `unsent`
// counts what was written since its writeback was last started.
void journal_wrote(int fd, uint64_t bytes, uint64_t& unsent);
void journal_forget(uint64_t dev, uint64_t ino);
void journal_scratch(uint64_t dev, uint64_t ino);   // never flushed, even once closed
bool is_scratch(uint64_t dev, uint64_t ino);
void journal_gone(uint64_t dev, uint64_t ino);      // deleted or replaced: forgotten, scratch or not
// Before a rename: every journalled file's data reaches the disk.
void journal_flush();
// After a rename: the directory entry reaches the disk.
void sync_dir(const std::string& host_dir);
// A new entry (file or directory) in `host_dir`: the directory is synced
// with the next flush, so a file the commit relies on cannot vanish at a
// power cut while its data was kept.
void journal_new_entry(const std::string& host_dir);
void journal_reset();

}  // namespace dos::detail
