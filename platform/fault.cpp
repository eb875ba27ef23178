// The fault-injecting mode, the crash journal and the kill-test hook (see
// fault.h), with the settings that turn them on. The journal holds, for
// every file changed since its last flush, the bytes the disk still has of
// it, and a list of directory changes not yet synced; a simulated crash puts
// those bytes back and takes the changes back, newest first.
//
// Only the test machine has this file (platform/CMakeLists.txt).
#if !QD_FAULT_HOOKS
#error "fault.cpp belongs to the test machine, built with QD_FAULT_HOOKS=1"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/fault.h"
#include "platform/fault_internal.h"
#include "platform/paths.h"

namespace dos {
namespace detail {
namespace {

FaultCounts g_counts;
uint32_t g_file_ops = 0;   // changing file operations, for the kill hook

struct Unflushed {
    uint64_t dev, ino;
    std::string host;     // where the file is now
    std::string durable;  // what the disk holds of it
};

enum class Change : uint8_t { kCreated, kDeleted, kRenamed, kMadeDir, kRemovedDir };

struct Entry {
    Change change;
    std::string host;          // created, deleted, made, removed; rename: the old name
    std::string to;            // rename: the new name
    std::string content;       // deleted: the file's durable bytes; rename: those of the replaced file
    bool replaced = false;     // rename over an existing file
    bool synced_from = false;  // rename: both directories must be synced
    bool synced_to = false;
};

std::vector<Unflushed> g_unflushed;
std::vector<Entry> g_entries;
bool g_pending_over = false;
std::string g_pending_content;

bool read_host(const std::string& host, std::string& out) {
    out.clear();
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

void write_host(const std::string& host, const std::string& bytes) {
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

Unflushed* unflushed_of(uint64_t dev, uint64_t ino) {
    for (Unflushed& u : g_unflushed)
        if (u.dev == dev && u.ino == ino) return &u;
    return nullptr;
}

// What the disk holds of a file: its unflushed record's bytes, or what is
// there now when nothing was written since its last flush.
std::string durable_of(uint64_t dev, uint64_t ino, const std::string& host) {
    if (Unflushed* u = unflushed_of(dev, ino)) return u->durable;
    std::string now;
    read_host(host, now);
    return now;
}

void forget_unflushed(uint64_t dev, uint64_t ino) {
    for (size_t i = 0; i < g_unflushed.size(); ++i)
        if (g_unflushed[i].dev == dev && g_unflushed[i].ino == ino) {
            g_unflushed.erase(g_unflushed.begin() + static_cast<long>(i));
            return;
        }
}

bool applies(FileCall call, uint8_t fault) {
    switch (fault) {
    case kFaultDiskFull: return call == FileCall::kWrite || call == FileCall::kMakeDir;
    case kFaultNotReady: return call != FileCall::kClose;
    case kFaultSharing:
        return call == FileCall::kCreate || call == FileCall::kOpen || call == FileCall::kDelete ||
               call == FileCall::kRename || call == FileCall::kReplace;
    default: return false;
    }
}

// A count of calls: whole-string unsigned decimal up to 2^32-1 (no sign,
// no blanks), as the machine's other settings are read.
bool parse_count(std::string_view text, uint32_t& out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > UINT32_MAX) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

void count_setting(const char* name, uint32_t& field, const char* what) {
    const char* v = std::getenv(name);
    if (v && !parse_count(v, field)) std::fprintf(stderr, "%s=%s ignored: expected a count of %s\n", name, v, what);
}

}  // namespace

void load_hook_settings(Settings& s) {
    count_setting("QDPC_KILL_AT_FILE_OP", s.kill_at_file_op, "file operations");
    count_setting("QDPC_STOP_AT_FILE_OP", s.stop_at_file_op, "file operations");
    count_setting("QDPC_FAIL_AT_FILE_OP", s.fail_at_file_op, "file calls");
    if (const char* v = std::getenv("QDPC_FAIL_ERROR")) {
        std::string_view a = v;
        if (a == "disk-full") s.fail_error = kFaultDiskFull;
        else if (a == "not-ready") s.fail_error = kFaultNotReady;
        else if (a == "sharing") s.fail_error = kFaultSharing;
        else std::fprintf(stderr, "QDPC_FAIL_ERROR=%s ignored: expected disk-full, not-ready or sharing\n", v);
    }
    count_setting("QDPC_CRASH_AT_FILE_OP", s.crash_at_file_op, "file calls");
}

bool test_settings_files(SettingsFiles& files) {
    files = {};
    const char* system = std::getenv("QDPC_SYSTEM_SETTINGS");
    if (!system) return true;
    files.system = system;
    files.user = user_settings_file(std::getenv("XDG_CONFIG_HOME"), nullptr);
    return true;
}

std::string system_log_socket() {
    const char* socket = std::getenv("QDPC_SYSTEM_LOG");
    return socket ? socket : "";
}

void count_file_op() {
    ++g_file_ops;
    uint32_t at = settings().kill_at_file_op;
    if (at != 0 && g_file_ops == at) ::raise(SIGKILL);
    if (settings().stop_at_file_op != 0 && g_file_ops == settings().stop_at_file_op) ::raise(SIGSTOP);
}

uint16_t fault_point(FileCall call, uint8_t drive, bool writing) {
    const Settings& s = settings();
    ++g_counts.calls;
    if (s.crash_at_file_op != 0 && g_counts.calls == s.crash_at_file_op) {
        simulate_crash();
        ::raise(SIGKILL);
    }
    if (s.fail_at_file_op == 0 || g_counts.fired || !applies(call, s.fail_error)) return kOk;
    if (++g_counts.counted != s.fail_at_file_op) return kOk;
    g_counts.fired = true;
    switch (s.fail_error) {
    case kFaultDiskFull:
        return call == FileCall::kWrite ? static_cast<uint16_t>(kDiskFull) : static_cast<uint16_t>(kAccessDenied);
    case kFaultNotReady:
        note_critical(drive, 0x02, writing);
        return kNotReady;
    default:
        note_extended(kSharingViolation);
        return call == FileCall::kReplace ? static_cast<uint16_t>(kSharingViolation)
                                          : static_cast<uint16_t>(kAccessDenied);
    }
}

bool crash_journal_on() { return settings().crash_journal || settings().crash_at_file_op != 0; }

void crash_before_data_change(uint64_t dev, uint64_t ino, const std::string& host) {
    if (!crash_journal_on()) return;
    if (Unflushed* u = unflushed_of(dev, ino)) {
        u->host = host;
        return;
    }
    std::string now;
    read_host(host, now);
    g_unflushed.push_back({dev, ino, host, std::move(now)});
}

void crash_created(uint64_t dev, uint64_t ino, const std::string& host) {
    if (!crash_journal_on()) return;
    forget_unflushed(dev, ino);
    g_unflushed.push_back({dev, ino, host, std::string()});  // a new entry holds nothing yet
    g_entries.push_back({Change::kCreated, host, {}, {}, false, false, false});
}

void crash_before_delete(uint64_t dev, uint64_t ino, const std::string& host) {
    if (!crash_journal_on()) return;
    Entry e{Change::kDeleted, host, {}, durable_of(dev, ino, host), false, false, false};
    forget_unflushed(dev, ino);
    g_entries.push_back(std::move(e));
}

void crash_before_rename(const std::string& to, bool over, uint64_t over_dev, uint64_t over_ino) {
    g_pending_over = false;
    g_pending_content.clear();
    if (!crash_journal_on() || !over) return;
    g_pending_over = true;
    g_pending_content = durable_of(over_dev, over_ino, to);
    forget_unflushed(over_dev, over_ino);
}

void crash_after_rename(const std::string& from, const std::string& to, uint64_t dev, uint64_t ino) {
    if (!crash_journal_on()) return;
    if (Unflushed* u = unflushed_of(dev, ino)) u->host = to;
    Entry e{Change::kRenamed, from, to, std::move(g_pending_content), g_pending_over, false, false};
    g_pending_over = false;
    g_pending_content.clear();
    g_entries.push_back(std::move(e));
}

void crash_made_dir(const std::string& host) {
    if (crash_journal_on()) g_entries.push_back({Change::kMadeDir, host, {}, {}, false, false, false});
}

void crash_removed_dir(const std::string& host) {
    if (crash_journal_on()) g_entries.push_back({Change::kRemovedDir, host, {}, {}, false, false, false});
}

void crash_flushed(uint64_t dev, uint64_t ino) { forget_unflushed(dev, ino); }

void crash_dir_synced(const std::string& host_dir) {
    std::vector<Entry> kept;
    for (Entry& e : g_entries) {
        if (e.change == Change::kRenamed) {
            if (parent_of(e.host) == host_dir) e.synced_from = true;
            if (parent_of(e.to) == host_dir) e.synced_to = true;
            if (e.synced_from && e.synced_to) continue;
        } else if (parent_of(e.host) == host_dir) {
            continue;
        }
        kept.push_back(std::move(e));
    }
    g_entries = std::move(kept);
}

void crash_reset() {
    g_counts = FaultCounts{};
    g_file_ops = 0;
    g_unflushed.clear();
    g_entries.clear();
    g_pending_over = false;
    g_pending_content.clear();
}

}  // namespace detail

FaultCounts fault_counts() { return detail::g_counts; }

CrashUndo simulate_crash() {
    using namespace detail;
    CrashUndo undo;
    // Data first, while every file is where the journal last saw it; then
    // the directory changes, newest first, which carry files back to their
    // old names.
    for (const Unflushed& u : g_unflushed) {
        struct stat st;
        if (::stat(u.host.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != u.dev ||
            static_cast<uint64_t>(st.st_ino) != u.ino)
            continue;
        write_host(u.host, u.durable);
        ++undo.files_restored;
    }
    for (size_t i = g_entries.size(); i-- > 0;) {
        const Entry& e = g_entries[i];
        std::error_code ec;
        switch (e.change) {
        case Change::kCreated: ::unlink(e.host.c_str()); break;
        case Change::kDeleted: write_host(e.host, e.content); break;
        case Change::kRenamed:
            ::rename(e.to.c_str(), e.host.c_str());
            if (e.replaced) write_host(e.to, e.content);
            break;
        case Change::kMadeDir: std::filesystem::remove_all(e.host, ec); break;
        case Change::kRemovedDir: ::mkdir(e.host.c_str(), 0777); break;
        }
        ++undo.entries_undone;
    }
    g_unflushed.clear();
    g_entries.clear();
    // The undoing went past the directory cache.
    dir_cache_reset();
    return undo;
}

}  // namespace dos
