// What the machine makes in a directory its group may write stays writable
// by the group (platform/paths.h, keep_group_access).
#include <sys/stat.h>

#include <string>

#include "platform/paths.h"

namespace dos::detail {
namespace {

// The process's umask: it cannot be read without being set.
mode_t process_umask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

}  // namespace

void keep_group_access(int fd, const std::string& host, const std::string& host_parent, unsigned requested) {
    const mode_t lost = static_cast<mode_t>(requested) & process_umask() & S_IRWXG;
    if (lost == 0) return;
    struct stat dir;
    if (::stat(host_parent.c_str(), &dir) != 0 || !(dir.st_mode & S_IWGRP)) return;
    struct stat made;
    if ((fd >= 0 ? ::fstat(fd, &made) : ::stat(host.c_str(), &made)) != 0) return;
    const mode_t want = (made.st_mode & 07777) | lost;
    if (want == (made.st_mode & 07777)) return;
    // Best effort: the file is made either way, as the umask left it.
    if (fd >= 0) (void)::fchmod(fd, want);
    else (void)::chmod(host.c_str(), want);
}

}  // namespace dos::detail
