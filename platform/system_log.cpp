#include "platform/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault_internal.h"

namespace dos {

namespace {

constexpr int kFacilityUser = 1;

// RFC 3164's header as syslog() writes it: <PRI>Mmm dd hh:mm:ss TAG[PID]: .
std::string header(std::string_view program, LogLevel level) {
    char stamp[32] = "";
    time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) != nullptr) ::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    return "<" + std::to_string(kFacilityUser * 8 + static_cast<int>(level)) + ">" + stamp + " " +
           std::string(program) + "[" + std::to_string(::getpid()) + "]: ";
}

// Control bytes as #ooo: a line break would start a forged line of its own.
void append_escaped(std::string& out, std::string_view message) {
    for (unsigned char c : message) {
        if (c < 32 || c == 127) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "#%03o", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool send_to(const std::string& socket_path, const std::string& line) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
    // A datagram socket as journald and rsyslog serve; a daemon with a
    // stream socket takes the line ended by a zero byte, as syslog() sends it.
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        bool sent = false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            std::string bytes = type == SOCK_STREAM ? line + '\0' : line;
            sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        }
        int why = errno;
        ::close(fd);
        if (sent) return true;
        if (why != EPROTOTYPE) return false;
    }
    return false;
}

}  // namespace

bool system_log(std::string_view program, LogLevel level, std::string_view message) {
    std::string target = detail::system_log_socket();
    if (target.empty()) return false;
    std::string line = header(program, level);
    append_escaped(line, message);
    return send_to(target, line);
}

}  // namespace dos
