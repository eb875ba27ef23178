// The sign of life: a read lock (F_OFD_SETLK) on one byte of a host file,
// one byte per activity slot. A read lock asks only for read access, so
// every user who can read the program directory can show one, and several
// runs of one slot (a second workstation taking the record over) do not
// refuse each other. An open file description's locks go with its last
// descriptor, which the kernel closes however the process ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"

namespace dos {

namespace {

struct Held {
    int fd = -1;
    std::string host;
    uint32_t slot = 0;
};

Held& held() {
    static Held h;
    return h;
}

struct flock byte_of(uint32_t slot, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(slot);
    l.l_len = 1;
    return l;
}

}  // namespace

bool hold_life_sign(std::string_view dos_path, uint32_t slot) {
    std::string host;
    if (!host_path(dos_path, host)) return false;
    Held& h = held();
    if (h.fd >= 0 && h.host == host && h.slot == slot) return true;
    drop_life_sign();
    int fd = ::open(host.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    struct flock l = byte_of(slot, F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return false;
    }
    h = {fd, host, slot};
    return true;
}

void drop_life_sign() {
    Held& h = held();
    if (h.fd >= 0) ::close(h.fd);
    h = {};
}

bool life_sign_held(std::string_view dos_path, uint32_t slot) {
    std::string host;
    if (!host_path(dos_path, host)) return false;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A write lock would conflict with any reader's: the test finds each.
    struct flock l = byte_of(slot, F_WRLCK);
    bool held_now = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held_now;
}

}  // namespace dos
