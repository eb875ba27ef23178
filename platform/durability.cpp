// A rename is the commit point of every multi-step change (the state letter,
// a replaced file): before it, the data of the files this process wrote since
// the last rename goes to the disk; after it, the directory. So the order the
// steps promise survives a power cut, not only a killed process. Scratch
// files are never journalled. A journalled file that grows large has its
// writeback started as it is written, so the flush at the rename waits for
// its last part only, not for all of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fault_internal.h"
#include "platform/files.h"
#include "platform/machine_internal.h"

namespace dos::detail {
namespace {

struct Written {
    uint64_t dev, ino;
    std::string host;  // where it was last seen, to reopen it once closed
};

std::vector<Written> g_journal;
// (dev, ino) -> its place in g_journal: a copy of thousands of files looks
// each one up at every write.
struct KeyHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
        return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
};
std::unordered_map<std::pair<uint64_t, uint64_t>, size_t, KeyHash> g_journal_at;
// Files marked scratch stay so after their handle is closed: renaming one
// (a run file taking its final number) commits nothing. A file deleted is
// forgotten, as its inode number may come back for another file.
std::unordered_set<std::pair<uint64_t, uint64_t>, KeyHash> g_scratch;
uint32_t g_flushes = 0;
// Writeback is started each time this much more of a journalled file was
// written; small files (the index list's records) never reach it.
constexpr uint64_t kWritebackBytes = 1u << 20;
std::vector<std::string> g_new_entry_dirs;

}  // namespace

void journal_written(uint64_t dev, uint64_t ino, const std::string& host) {
    auto [it, added] = g_journal_at.try_emplace({dev, ino}, g_journal.size());
    if (!added) {
        Written& w = g_journal[it->second];
        if (w.host != host) w.host = host;
        return;
    }
    g_journal.push_back({dev, ino, host});
}

void journal_wrote(int fd, uint64_t bytes, uint64_t& unsent) {
    unsent += bytes;
    if (unsent < kWritebackBytes) return;
    unsent = 0;
    // Only a start: nothing waits, and nothing is promised before the flush.
    // The whole file, as it may have been written anywhere; pages already on
    // their way are passed over. A host that cannot do it is left to the flush.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void journal_forget(uint64_t dev, uint64_t ino) {
    auto it = g_journal_at.find({dev, ino});
    if (it == g_journal_at.end()) return;
    size_t i = it->second;
    g_journal_at.erase(it);
    if (i + 1 != g_journal.size()) {
        g_journal[i] = std::move(g_journal.back());
        g_journal_at[{g_journal[i].dev, g_journal[i].ino}] = i;
    }
    g_journal.pop_back();
}

void journal_new_entry(const std::string& host_dir) {
    for (const std::string& d : g_new_entry_dirs)
        if (d == host_dir) return;
    g_new_entry_dirs.push_back(host_dir);
}

void journal_flush() {
    // The files' data first, then the entries naming them.
    for (const Written& w : g_journal) {
        int fd = open_fd_of(w.dev, w.ino);
        if (fd >= 0) {
            ::fdatasync(fd);
            ++g_flushes;
            crash_flushed(w.dev, w.ino);
            continue;
        }
        int own = ::open(w.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (own < 0) own = ::open(w.host.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (own < 0) continue;  // gone since: nothing left to keep
        struct stat st;
        // Only the file we wrote, not whatever took its name since.
        if (::fstat(own, &st) == 0 && static_cast<uint64_t>(st.st_dev) == w.dev &&
            static_cast<uint64_t>(st.st_ino) == w.ino) {
            ::fdatasync(own);
            ++g_flushes;
            crash_flushed(w.dev, w.ino);
        }
        ::close(own);
    }
    g_journal.clear();
    g_journal_at.clear();
    std::vector<std::string> dirs;
    dirs.swap(g_new_entry_dirs);
    for (const std::string& d : dirs) sync_dir(d);
}

void sync_dir(const std::string& host_dir) {
    int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
    crash_dir_synced(host_dir);
}

void journal_scratch(uint64_t dev, uint64_t ino) {
    journal_forget(dev, ino);
    g_scratch.insert({dev, ino});
}

bool is_scratch(uint64_t dev, uint64_t ino) { return g_scratch.contains({dev, ino}); }

void journal_gone(uint64_t dev, uint64_t ino) {
    journal_forget(dev, ino);
    g_scratch.erase({dev, ino});
}

void journal_reset() {
    g_journal.clear();
    g_journal_at.clear();
    g_new_entry_dirs.clear();
    g_scratch.clear();
    g_flushes = 0;
}

uint32_t flush_count() { return g_flushes; }

}  // namespace dos::detail
