/*
 * Reads a whole host file into memory and writes a buffer out as a new file, over plain POSIX
 * descriptors. The two functions share no state; the bytes and mode that a read fills in are in
 * the form a create takes. Both retry calls cut short by a signal.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos::host {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

}  // namespace

bool read_own_file(const std::string& path, std::string& bytes, unsigned& mode, std::string& why) {
    bytes.clear();
    int fd;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check on the
    // open descriptor then refuses it.
    do fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link, which is not followed" : errno_text(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return false;
    }
    mode = static_cast<unsigned>(st.st_mode & 07777);
    char piece[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // bytes keeps the part read before the error, so it counts only when the result is
            // true.
            why = errno_text(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.append(piece, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

bool create_new_file(const std::string& path, std::string_view bytes, unsigned mode, std::string& why) {
    int fd;
    // The mask drops execute and set-ID bits: 0755 asks for 0644.
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode & 0666));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = "cannot create " + path + ": " + errno_text(errno);
        return false;
    }
    size_t done = 0;
    int e = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied.
            e = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Close can report a delayed write error; an earlier error is kept.
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) {
        why = "cannot write " + path + ": " + errno_text(e);
        ::unlink(path.c_str());   // made here: no part of it stays
        return false;
    }
    return true;
}

}  // namespace dos::host
