// Runs part of a test as an unprivileged host user, so that the host's own
// permission checks apply (root passes them all): the effective user and
// group become nobody's until the scope ends. Needs root; `available()`
// tells whether the switch was made.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qdtest {

constexpr uid_t kNobody = 65534;

class AsNobody {
public:
    AsNobody() {
        if (::geteuid() != 0) return;
        if (::setegid(kNobody) != 0) return;
        if (::seteuid(kNobody) != 0) {
            back_to_root_group();
            return;
        }
        switched_ = true;
    }
    ~AsNobody() {
        if (!switched_) return;
        // A test that could not become root again would go on as nobody.
        if (::seteuid(0) != 0) std::abort();
        back_to_root_group();
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    bool available() const { return switched_; }

private:
    static void back_to_root_group() {
        if (::setegid(0) != 0) std::abort();
    }
    bool switched_ = false;
};

// Lets nobody look into `dir` and read what is in it, but not write it.
inline void readable_to_all(const std::filesystem::path& dir) {
    ::chmod(dir.c_str(), 0755);
}

}  // namespace qdtest
