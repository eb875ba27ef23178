// A local syslog socket of the test's own: the datagrams a program of the
// build sends to the system log when QDPC_SYSTEM_LOG names this socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace qdtest {

class SystemLog {
public:
    SystemLog() {
        path_ = (dir_.path() / "log").string();
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (fd_ >= 0 && path_.size() < sizeof addr.sun_path) {
            std::memcpy(addr.sun_path, path_.data(), path_.size());
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~SystemLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The setting that points a program at this socket.
    std::string setting() const { return "QDPC_SYSTEM_LOG=" + path_; }
    const std::string& path() const { return path_; }

    // The lines received so far; waits up to `wait_ms` for the first when
    // none has come yet (a program in a terminal sends after its key).
    std::vector<std::string> lines(int wait_ms = 0) {
        std::vector<std::string> got;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, got.empty() ? wait_ms : 0) <= 0) return got;
            char buf[16384];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0) return got;
            got.emplace_back(buf, static_cast<size_t>(n));
        }
    }

private:
    TempDir dir_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace qdtest
