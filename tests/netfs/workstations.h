// The workstations of the network-file-system tier: mounts of one volume,
// each a host path of its own for the same files (QD_WORKSTATIONS, the
// mounts separated by ':'; the tests' temporary directories lie on the
// first), and what the tier lets a test do to the network and the server
// (QD_NETFS_CONTROL: cut and mend a workstation's network, restart the
// brick).
#pragma once

#include <gtest/gtest.h>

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

// Skips a test that is not run on the tier's mounts.
#define QD_REQUIRE_WORKSTATIONS(ws)                                                              \
    if (!(ws).present())                                                                          \
    GTEST_SKIP() << "not on a network volume: scripts/test-netfs.sh runs this with its mounts"

}  // namespace qdtest
