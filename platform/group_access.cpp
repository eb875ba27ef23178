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

void keep_group_access(int fd, const std::string& host, const std::string& host_parent, unsigned requested,
                       const struct stat* parent_now, const struct stat* made_now) {
    if (!(static_cast<mode_t>(requested) & S_IRWXG)) return;
    // The directory first: in most there is nothing to keep, and the umask
    // costs two calls to read.
    struct stat dir;
    if (parent_now) dir = *parent_now;
    else if (::stat(host_parent.c_str(), &dir) != 0) return;
    if (!(dir.st_mode & S_IWGRP)) return;
    const mode_t lost = static_cast<mode_t>(requested) & process_umask() & S_IRWXG;
    if (lost == 0) return;
    struct stat made;
    if (made_now) made = *made_now;
    else if ((fd >= 0 ? ::fstat(fd, &made) : ::stat(host.c_str(), &made)) != 0) return;
    const mode_t want = (made.st_mode & 07777) | lost;
    if (want == (made.st_mode & 07777)) return;
    // Best effort: the file is made either way, as the umask left it.
    if (fd >= 0) (void)::fchmod(fd, want);
    else (void)::chmod(host.c_str(), want);
}

}  // namespace dos::detail
