// A user added to the users list with the n-th file call failing, for each
// fault and n = 1, 2, 3 ... until the change goes through, and with a power
// cut at each call: the next start's recovery always leaves the old list or
// the new one whole, the letter a and no replacement file; a change that did
// not happen is made by giving it again.
#include <csignal>
#include <cstdio>
#include <string>

#include "fault_fixture.h"
#include "store/state_letter.h"
#include "store/users_file.h"
#include "users/users_list.h"

namespace {

namespace u = qd::users;

class UsersFaults : public ftest::FaultRunTest {
protected:
    void SetUp() override {
        ftest::FaultRunTest::SetUp();
        ASSERT_TRUE(qd::store::decode_users_file(qdtest::read_file(dir / "qd12.qdx"), before));
    }
    qd::Status add_anna() { return u::add_user(rc.frame, ss, ss.selected_path, "anna"); }

    bool has_anna(const qd::store::UsersFile& f) const {
        return f.users.size() == before.users.size() + 1 && f.users.back().name == "anna";
    }

    void expect_whole(const std::string& when) {
        restart({});
        u::recover_users_list(rc.frame, ss, ss.selected_path);
        EXPECT_EQ(state_letter(), "a") << when;
        EXPECT_FALSE(exists("qd12tpd.qdx")) << when;
        qd::store::UsersFile now;
        ASSERT_TRUE(qd::store::decode_users_file(qdtest::read_file(dir / "qd12.qdx"), now)) << when;
        EXPECT_EQ(now.administrator, before.administrator) << when;
        bool untouched = now.users.size() == before.users.size();
        EXPECT_TRUE(untouched || has_anna(now)) << when;
        expect_sound(when);
        if (untouched) {
            EXPECT_EQ(add_anna(), qd::kStatusOk) << when;
            ASSERT_TRUE(qd::store::decode_users_file(qdtest::read_file(dir / "qd12.qdx"), now));
            EXPECT_TRUE(has_anna(now)) << when;
        }
    }

    qd::store::UsersFile before;
};

TEST_F(UsersFaults, EveryFailingCallLeavesAWholeList) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(400, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            put_back();
            restart([&](dos::Settings& s) { with_fault(s, n, fault); });
            add_anna();
            bool fired = dos::fault_counts().fired;
            expect_whole(when);
            return fired;
        });
        std::printf("users list, %s: %u runs, each failing call recovered\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(UsersFaults, PowerCutAtEveryCallLeavesAWholeList) {
    uint32_t cuts = qdtest::each_call_until_through(400, [&](uint32_t n) {
        put_back();
        bool crashed = crashed_at(n, [this] { add_anna(); });
        expect_whole("power cut at call " + std::to_string(n));
        return crashed;
    });
    std::printf("users list: %u power cuts, each recovered\n", cuts);
}

// A change stopped (SIGSTOP) inside its replacement: while its process is
// there at letter n it holds the state file, and the check reports the list
// busy; killed, the change is one that stopped.
TEST_F(UsersFaults, WhileItRunsTheChangeHoldsTheStateFile) {
    int inside = 0, seen_n = 0;
    for (uint32_t n = 1; n < 100; ++n) {
        put_back();
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            restart([n](dos::Settings& s) { s.stop_at_file_op = n; });
            add_anna();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
        if (WIFEXITED(status)) break;   // the change has fewer file operations
        ASSERT_TRUE(WIFSTOPPED(status));
        restart({});
        // At its second file operation at n, while it writes qd12tpd.qdx: a
        // process stopped inside a call on a file the look reads (the state
        // file at the switch, qd12.qdx at the replace) keeps that call's gate,
        // and the look would wait for it.
        const bool at_n = exists("qd7n.qdx") && ++seen_n == 2;
        if (at_n) {
            ++inside;
            EXPECT_TRUE(qd::store::state_file_held(ss.selected_path)) << "stopped at " << n;
            qd::tools::CheckReport c = qd::tools::check_index_list("c:\\qd\\");
            EXPECT_NE(c.busy.find("change of the users list is under way"), std::string::npos) << n;
            EXPECT_EQ(c.exit_code(), 1);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        if (at_n) {
            EXPECT_FALSE(qd::store::state_file_held(ss.selected_path)) << "killed at " << n;
            EXPECT_TRUE(qd::tools::check_index_list("c:\\qd\\").busy.empty()) << n;
            break;
        }
    }
    EXPECT_EQ(inside, 1);
}

}  // namespace
