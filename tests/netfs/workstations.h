// The workstations of the network-file-system tier: mounts of one volume,
// each a host path of its own for the same files (QD_WORKSTATIONS, the
// mounts separated by ':'; the tests' temporary directories lie on the
// first), and what the tier lets a test do to the network and the server
// (QD_NETFS_CONTROL: cut and mend a workstation's network, restart the
// brick).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qdtest {

class Workstations {
public:
    Workstations() {
        const char* list = std::getenv("QD_WORKSTATIONS");
        std::string s = list ? list : "";
        for (size_t at = 0; at < s.size();) {
            size_t end = s.find(':', at);
            if (end == std::string::npos) end = s.size();
            if (end > at) mounts_.emplace_back(s.substr(at, end - at));
            at = end + 1;
        }
        if (const char* c = std::getenv("QD_NETFS_CONTROL")) control_ = c;
    }
    bool present() const { return mounts_.size() >= 2; }
    // The first workstation's mount, where the temporary directories lie.
    std::string first() const { return mounts_.at(0).string(); }
    size_t count() const { return mounts_.size(); }

    // `p`, a path on the first workstation, as workstation `ws` (0 = the first) names it.
    std::filesystem::path on(size_t ws, const std::filesystem::path& p) const {
        const std::string first = mounts_.at(0).string(), path = p.string();
        if (path.compare(0, first.size(), first) != 0) {
            ADD_FAILURE() << path << " is not on the first workstation's mount " << first;
            return p;
        }
        return mounts_.at(ws).string() + path.substr(first.size());
    }

    // control("cut ws2"), control("mend ws2"), control("brick-restart").
    bool control(const std::string& what) const {
        if (control_.empty()) return false;
        return std::system((control_ + " " + what).c_str()) == 0;
    }

private:
    std::vector<std::filesystem::path> mounts_;
    std::string control_;
};

// The tier's host users (QD_NETFS_USERS=FIRST:SECOND:GROUP): two logins made
// for the run, each with a group of its own and both in GROUP, so that the
// programs of each workstation run as a user of their own and the server's
// permission checks apply between them (root passes them all).
class HostUsers {
public:
    HostUsers() {
        const char* list = std::getenv("QD_NETFS_USERS");
        std::string s = list ? list : "";
        size_t a = s.find(':'), b = a == std::string::npos ? a : s.find(':', a + 1);
        if (b == std::string::npos || ::geteuid() != 0) return;
        first = s.substr(0, a), second = s.substr(a + 1, b - a - 1), group = s.substr(b + 1);
        struct group* g = ::getgrnam(group.c_str());
        if (!g || !::getpwnam(first.c_str()) || !::getpwnam(second.c_str())) first.clear();
        else gid = g->gr_gid;
    }
    bool present() const { return !first.empty(); }
    // `argv` run as host user `user` (with its groups); as this process where `user` is empty.
    static std::vector<std::string> as(const std::string& user, std::vector<std::string> argv) {
        if (user.empty()) return argv;
        struct passwd* p = ::getpwnam(user.c_str());
        if (!p) {
            ADD_FAILURE() << "no host user " << user;
            return argv;
        }
        std::vector<std::string> a = {"/usr/bin/setpriv", "--reuid=" + std::to_string(p->pw_uid),
                                      "--regid=" + std::to_string(p->pw_gid), "--init-groups", "--"};
        a.insert(a.end(), argv.begin(), argv.end());
        return a;
    }
    // Writes `bytes` at `offset` of the file `path` as host user `user` and
    // its groups, as another program of the suite would: whether the host let it.
    static bool write_at(const std::string& user, const std::filesystem::path& path, off_t offset,
                         const std::string& bytes) {
        struct passwd* p = ::getpwnam(user.c_str());
        if (!p) return false;
        const uid_t uid = p->pw_uid;
        const gid_t gid = p->pw_gid;
        gid_t groups[64];
        int count = 64;
        if (::getgrouplist(user.c_str(), gid, groups, &count) < 0) return false;
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(static_cast<size_t>(count), groups) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(2);
            int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0) ::_exit(1);
            ::_exit(::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string first, second, group;
    gid_t gid = 0;
};

#define QD_REQUIRE_HOST_USERS(users)                                                              \
    if (!(users).present())                                                                       \
    GTEST_SKIP() << "needs the tier's two host users of one group (QD_NETFS_USERS) and root"

// Skips a test that is not run on the tier's mounts.
#define QD_REQUIRE_WORKSTATIONS(ws)                                                              \
    if (!(ws).present())                                                                          \
    GTEST_SKIP() << "not on a network volume: scripts/test-netfs.sh runs this with its mounts"

}  // namespace qdtest
