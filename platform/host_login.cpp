/*
 * Fetches the effective user's name through the reentrant passwd lookup.
 */
#include "platform/host_login.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace dos {

std::string host_login() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report; 16384 bytes then serve.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A missing entry can return 0 and still leave found null.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return found->pw_name;
}

}  // namespace dos
