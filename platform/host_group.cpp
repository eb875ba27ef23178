/*
 * Looks up groups and users in the host's databases, and reads or changes the group and mode of
 * one path. Lookups use the reentrant calls, whose results point into a local buffer, so they are
 * copied out before it goes. Entries are examined without following links, and a change goes
 * through one held descriptor from the type check to the last chmod.
 */
#include "platform/host_group.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace dos::host {
namespace {

std::vector<char> entry_buffer() {
    // sysconf gives -1 when the host states no size; 16384 bytes then serve.
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

bool all_digits(std::string_view t) {
    // Nine digits reach at most 999999999, which fits uint32_t, so the stoul in find_group cannot
    // throw.
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

bool entry_of(const struct stat& st, HostEntry& e) {
    e = {};
    e.exists = true;
    e.is_dir = S_ISDIR(st.st_mode);
    e.is_file = S_ISREG(st.st_mode);
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.mode = st.st_mode & 07777;
    return true;
}

}  // namespace

bool find_group(std::string_view group, uint32_t& gid, std::string& why) {
    std::vector<char> buffer = entry_buffer();
    struct group entry;
    struct group* found = nullptr;
    std::string name(group);
    int e = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (e == 0 && found) {
        gid = found->gr_gid;
        return true;
    }
    // The name was tried first: a group actually named "100" wins over the number 100.
    if (all_digits(group)) {
        gid = static_cast<uint32_t>(std::stoul(name));
        return true;
    }
    why = "the host has no group " + name;
    return false;
}

std::string group_name(uint32_t gid) {
    std::vector<char> buffer = entry_buffer();
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

std::string user_name(uint32_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

uint32_t process_uid() { return ::geteuid(); }

bool may_give_to_group(uint32_t gid) {
    if (::geteuid() == 0 || ::getegid() == gid) return true;
    // A size of zero only asks for the count. The effective group is tested above because this
    // list need not include it.
    int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    n = ::getgroups(n, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

bool host_entry(const std::string& path, HostEntry& entry) {
    struct stat st;
    entry = {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    entry_of(st, entry);
    return true;
}

bool group_may_write(const HostEntry& e, uint32_t gid) {
    // Owner bits play no part: mode 0664 passes only if the gid matches, 0666 for any gid.
    return (e.gid == gid && (e.mode & S_IWGRP)) || (e.mode & S_IWOTH);
}

bool give_to_group(const std::string& path, uint32_t gid, uint32_t add, std::string& why) {
    // The entry itself, held while it changes: a name swapped for a link
    // meanwhile changes nothing.
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so this is where a link is
    // refused.
    if (ok && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = path + " is neither a directory nor a file (a link is not followed)";
        return false;
    }
    // fchmod does not work on an O_PATH descriptor; chmod through this /proc name reaches the held
    // entry.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A uid of -1 leaves the owner alone, and the empty path with AT_EMPTY_PATH means the
    // descriptor itself.
    if (ok && st.st_gid != gid && ::fchownat(fd, "", static_cast<uid_t>(-1), gid, AT_EMPTY_PATH) != 0) ok = false;
    // A change of group may have dropped the set-group-ID bit: the mode is set after it.
    if (ok && ::fstat(fd, &st) != 0) ok = false;
    // Bits are only added: 0640 with add 0020 gives 0660, and chmod is skipped if nothing is new.
    const mode_t want = (st.st_mode & 07777) | static_cast<mode_t>(add);
    if (ok && want != (st.st_mode & 07777) && ::chmod(self.c_str(), want) != 0) ok = false;
    // Saved before close, which may overwrite errno.
    int e = errno;
    ::close(fd);
    if (!ok) why = "cannot give " + path + " to the group " + group_name(gid) + ": " + std::strerror(e);
    return ok;
}

}  // namespace dos::host
