// Moving an index list with the n-th file call failing, for each fault and
// n = 1, 2, 3 ... until the move goes through, and with a power cut at each
// of its calls: every file stays whole in the source or the target, and the
// same move given again completes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "maintenance/move_index_list.h"
#include "platform/fault.h"
#include "store/batch_files.h"
#include "testkit/fault_loop.h"
#include "tests/maintenance/test_move_kit.h"

namespace {

using namespace movetest;

bool is_batch(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".bat"; }

class MoveFaults : public MoveTest {
protected:
    void fresh_installation() {
        for (auto* root : {&croot, &droot})
            for (auto& e : fsys::directory_iterator(root->path())) fsys::remove_all(e.path());
        restart({});
        make_installation();
        original = files_in(qd_dir());
    }
    // A new run; a lost drive is answered with Fail.
    void restart(const std::function<void(dos::Settings&)>& change) {
        dos::Settings s = two_drives(croot, droot);
        if (change) change(s);
        start(s);
        dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 3; });
    }
    void move() {
        ss.selected_path = "c:\\qd\\";
        ss.program_dir = "c:\\qd\\";
        keys->type("c:\\qd\rc:\\neu\r");
        qd::maintenance::move_index_list(fs, *ui, ss);
    }
    fsys::path target() const { return croot.path() / "neu"; }

    void expect_nothing_lost(const std::string& when) {
        Files in_source = files_in(qd_dir()), in_target = files_in(target());
        for (auto& [name, bytes] : original) {
            if (is_batch(name)) continue;
            if (name == "qd1.qdx") {
                EXPECT_TRUE(in_source[name].size() == 200 || in_target[name].size() == 200) << when;
            } else if (name == "qd8.qdx") {
                const std::string moved = "c:\\neu\\\r\nc:\\alt\\\r\n";
                EXPECT_TRUE(in_source[name] == bytes || in_target[name] == bytes || in_target[name] == moved) << when;
            } else {
                EXPECT_TRUE(in_source[name] == bytes || in_target[name] == bytes) << when << ": " << name;
            }
        }
    }
    // The target is an index list only once every copy is whole: until
    // then it has no state file, and a start on it is refused.
    void expect_no_half_list(const std::string& when) {
        Files in_target = files_in(target());
        bool has_state = false;
        for (auto& [name, bytes] : in_target) has_state = has_state || name.rfind("qd7", 0) == 0;
        if (!has_state) return;
        for (auto& [name, bytes] : original) {
            EXPECT_TRUE(in_target.count(name)) << when << ": " << name;
            if (is_batch(name) || name == "qd1.qdx" || name == "qd8.qdx") continue;
            EXPECT_TRUE(in_target[name] == bytes) << when << ": " << name;
        }
    }
    void expect_completed(const std::string& when) {
        Files in_target = files_in(target());
        for (auto& [name, bytes] : original) {
            ASSERT_TRUE(in_target.count(name)) << when << ": " << name;
            if (!is_batch(name) && name != "qd1.qdx" && name != "qd8.qdx") {
                EXPECT_EQ(in_target[name], bytes) << when << ": " << name;
            }
        }
        EXPECT_FALSE(in_target.count("qdmove.qdx")) << when;
        EXPECT_TRUE(!fsys::exists(qd_dir()) || fsys::is_empty(qd_dir())) << when;
        EXPECT_EQ(in_target["qd8.qdx"], "c:\\neu\\\r\nc:\\alt\\\r\n") << when;
        EXPECT_EQ(in_target["qds.bat"], qd::store::short_form(qd::store::Variant::U, "qds.bat", "c:\\neu")) << when;
    }
    // The move in a child whose machine loses power before its n-th file
    // call; `cut` says whether it did (the child was killed there).
    void move_with_cut_at(uint32_t n, bool& cut) {
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            restart([n](dos::Settings& s) { s.crash_at_file_op = n; });
            move();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            cut = false;
            return;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        cut = true;
    }
    // After a stop: nothing lost, and the same move given again completes.
    void expect_recovered(const std::string& when) {
        expect_nothing_lost(when);
        expect_no_half_list(when);
        restart({});
        move();
        expect_completed(when);
    }
    Files original;
};

TEST_F(MoveFaults, EveryFailingCallIsCompletedByTheSameMove) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(2000, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            fresh_installation();
            restart([&](dos::Settings& s) {
                s.fail_at_file_op = n;
                s.fail_error = fault;
            });
            move();
            bool fired = dos::fault_counts().fired;
            if (!fired) {
                expect_completed(when);
                return false;
            }
            expect_recovered(when);
            return true;
        });
        std::printf("move, %s: %u runs, each completed by the same move\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(MoveFaults, PowerCutAtEveryCallIsCompletedByTheSameMove) {
    uint32_t cuts = qdtest::each_call_until_through(2000, [&](uint32_t n) {
        std::string when = "power cut at call " + std::to_string(n);
        fresh_installation();
        bool cut = false;
        move_with_cut_at(n, cut);
        if (HasFatalFailure()) return true;   // the loop ends at the failure
        if (!cut) {
            expect_completed(when);
            return false;
        }
        expect_recovered(when);
        return true;
    });
    std::printf("move: %u power cuts, each completed by the same move\n", cuts);
}

}  // namespace
