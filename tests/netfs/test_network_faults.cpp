// Faults of the network under a removal: workstation 2 cut off (nftables in
// its own network namespace drops its traffic) while it is marking records,
// and the brick restarted while workstation 1 is marking. The other
// workstation waits as for a busy list until the server lets the cut-off
// one's locks go, and completes the removal; the cut-off one meets the
// critical error "drive not ready" and changes nothing more; a removal left
// by either is completed by the next start. Nothing is lost, files_removed
// counts each file once, qdcheck finds the list sound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "removal_list.h"

namespace {

namespace fs = std::filesystem;
using qdtest::RemovalList;

// Waits until workstation `ws` answers again after its network came back.
bool answers(const qdtest::Workstations& w, size_t ws, const fs::path& dir, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        struct stat st;
        if (::stat(w.on(ws, dir / "qd1.qdx").c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Lets the stopped process go on and waits for its end: its exit code, -1 if killed.
int resume(pid_t pid) {
    ::kill(pid, SIGCONT);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NetworkFaults : public ::testing::Test {
protected:
    void SetUp() override { QD_REQUIRE_WORKSTATIONS(w); }
    // A test that failed half-way leaves no workstation cut off.
    void TearDown() override {
        if (w.present()) w.control("mend ws2 2>/dev/null");
    }
    qdtest::Workstations w;
};

TEST_F(NetworkFaults, AWorkstationCutOffInTheMiddleOfARemoval) {
    struct Case {
        const char* name;
        bool other_completes;   // else the cut-off workstation's own next start
    } cases[] = {{"the other workstation completes it", true},
                 {"its own next start completes it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemovalList list(w);
        const uint32_t at = list.operation_with_marks(2);
        ASSERT_NE(at, 0u) << "no file operation with two marks written";
        // Workstation 2 marks two records, stops, and is cut off.
        pid_t pid = list.stopped_remove(1, at);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(list.state().letter, "y");
        ASSERT_TRUE(w.control("cut ws2"));
        if (c.other_completes) {
            // Workstation 1 waits for the list the cut-off removal held, as for
            // a busy list, until the server lets the locks go; then completes it.
            const auto t0 = std::chrono::steady_clock::now();
            qdtest::Ran rec = list.recover(0, true);
            const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(rec.exit_code, 0) << rec.output;
            list.removed_once();
            std::printf("completed on workstation 1 after %.1f s\n%s", waited, rec.output.c_str());
        }
        // The cut-off removal goes on: the critical error, and it gives up.
        const int code = resume(pid);
        EXPECT_NE(code, 0) << "a cut-off workstation's removal cannot have gone through";
        ASSERT_TRUE(w.control("mend ws2"));
        ASSERT_TRUE(answers(w, 1, list.inst.dir, 60)) << "workstation 2 did not answer again";
        if (!c.other_completes) {
            EXPECT_EQ(list.state().letter, "y");
            qdtest::Ran rec = list.recover(1);
            EXPECT_EQ(rec.exit_code, 0) << rec.output;
        }
        list.removed_once();
        list.sound(0);
        list.sound(1);
    }
}

TEST_F(NetworkFaults, TheCutOffWorkstationGetsTheCriticalErrorNotAccessDenied) {
    RemovalList list(w);
    ASSERT_TRUE(w.control("cut ws2"));
    qdtest::Ran r = list.admin(1, {"list", "C:\\QD"});
    ASSERT_TRUE(w.control("mend ws2"));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.output.find("not ready"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("access denied"), std::string::npos) << r.output;
    ASSERT_TRUE(answers(w, 1, list.inst.dir, 60));
    EXPECT_EQ(list.admin(1, {"list", "C:\\QD"}).exit_code, 0);
}

TEST_F(NetworkFaults, TheBrickRestartedInTheMiddleOfARemoval) {
    RemovalList list(w);
    const uint32_t at = list.operation_with_marks(2);
    ASSERT_NE(at, 0u);
    pid_t pid = list.stopped_remove(0, at);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(w.control("brick-restart"));
    ASSERT_TRUE(answers(w, 0, list.inst.dir, 60));
    // With strict locks the descriptors that held locks are dead: the
    // removal stops with the critical error instead of going on unguarded.
    EXPECT_NE(resume(pid), 0);
    EXPECT_EQ(list.state().letter, "y");
    // The next start completes it, on either workstation.
    qdtest::Ran rec = list.recover(1);
    EXPECT_EQ(rec.exit_code, 0) << rec.output;
    list.removed_once();
    list.sound(0);
    list.sound(1);
}

}  // namespace
