// The programs moved out of the program directory into another registered
// index list with the n-th file call failing, for each fault and n = 1, 2,
// 3 ... until the move goes through, and with a power cut at each call: both
// directories are as they were, or the same move given again completes it
// and leaves what an undisturbed move leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/fault.h"
#include "setup/program_move.h"
#include "testkit/fault_loop.h"
#include "tests/setup/test_sub_index_fixture.h"

namespace {

namespace fsys = std::filesystem;
using Tree = std::map<std::string, std::string>;

class ProgramMoveFaults : public setuptest::IndexListTest {
protected:
    void SetUp() override {
        setuptest::IndexListTest::SetUp();
        qd::store::cr_set(ss.working, qd::store::Cw::yesvalue, 'j' | ('J' << 8));
        qd::store::cr_set(ss.working, qd::store::Cw::novalue, 'n' | ('N' << 8));
        make_index_list("alt");
        make_index_list("sub");
        qdtest::write_file(qd / "qdsearch.exe", "program");
        qdtest::write_file(qd / "qdcode.qdx", "code");
        for (const char* d : {"QD", "alt", "sub"}) fsys::copy(root.path() / d, pristine.path() / d, fsys::copy_options::recursive);
        initial = ss;
        before = tree();
        put_back();
        EXPECT_EQ(move(), qd::setup::MoveOutcome::kMoved);
        moved = tree();
        ASSERT_NE(moved, before);
        put_back();
    }

    // Every file and directory of the three index lists, path -> bytes.
    Tree tree() const {
        Tree t;
        for (const char* d : {"QD", "alt", "sub"}) {
            fsys::path top = root.path() / d;
            if (!fsys::exists(top)) continue;
            t[d] = "<dir>";
            for (const auto& e : fsys::recursive_directory_iterator(top))
                t[fsys::relative(e.path(), root.path()).string()] =
                    e.is_regular_file() ? qdtest::read_file(e.path()) : "<dir>";
        }
        return t;
    }
    void put_back() {
        for (const char* d : {"QD", "alt", "sub"}) {
            fsys::remove_all(root.path() / d);
            fsys::copy(pristine.path() / d, root.path() / d, fsys::copy_options::recursive);
        }
        settings.fail_at_file_op = 0;
        settings.crash_at_file_op = 0;
        restart();
        ss = initial;
        type("");
    }
    qd::setup::MoveOutcome move() {
        qd::setup::IndexListEnv e = env();
        return qd::setup::move_programs(e, "c:\\qd\\", "c:\\alt\\");
    }

    // The move in a child whose machine has `change` set. True when the
    // child stopped at the fault or the cut, false when the move went
    // through untouched.
    bool stopped(const std::function<void(dos::Settings&)>& change) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            change(settings);
            restart();
            type("");
            move();
            ::_exit(dos::fault_counts().fired ? 0 : 10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return !WIFEXITED(status) || WEXITSTATUS(status) != 10;
    }

    // As they were, or completed by the same move given again.
    void expect_recovered(const std::string& when) {
        Tree after = tree();
        // Until the old register goes the same move can be given again.
        EXPECT_TRUE(after == before || after == moved || fsys::exists(root.path() / "QD" / "qd8.qdx") ||
                    fsys::is_empty(root.path() / "QD"))
            << when;
        settings.fail_at_file_op = 0;
        settings.crash_at_file_op = 0;
        restart();
        ss = initial;
        type("");
        // With nothing left of the old program directory but the directory
        // itself the move is done; given again it is refused.
        bool only_directory_left = fsys::exists(root.path() / "QD") && fsys::is_empty(root.path() / "QD");
        if (after != moved) {
            EXPECT_EQ(move(), only_directory_left ? qd::setup::MoveOutcome::kNothingChanged : qd::setup::MoveOutcome::kMoved)
                << when;
        }
        Tree again = tree();
        // A stop between the last file of the old program directory and the
        // directory itself leaves it empty; the move is done.
        if (again.count("QD") && !moved.count("QD") && fsys::is_empty(root.path() / "QD")) again.erase("QD");
        EXPECT_TRUE(again == moved) << when;
        for (const auto& [name, bytes] : moved)
            if (!again.count(name) || again[name] != bytes) ADD_FAILURE() << when << ": " << name;
        for (const auto& [name, bytes] : again)
            if (!moved.count(name)) ADD_FAILURE() << when << ": left " << name;
    }

    qdtest::TempDir pristine;
    qd::store::StoreState initial;
    Tree before, moved;
};

TEST_F(ProgramMoveFaults, EveryFailingCallLeavesBothOrIsCompletedByTheSameMove) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(2000, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            put_back();
            bool fired = stopped([&](dos::Settings& s) {
                s.fail_at_file_op = n;
                s.fail_error = fault;
            });
            expect_recovered(when);
            return fired;
        });
        std::printf("program move, %s: %u runs, each left as it was or completed by a second run\n",
                    qdtest::fault_name(fault), runs);
    }
}

TEST_F(ProgramMoveFaults, PowerCutAtEveryCallLeavesBothOrIsCompletedByTheSameMove) {
    uint32_t cuts = qdtest::each_call_until_through(2000, [&](uint32_t n) {
        put_back();
        bool cut = stopped([&](dos::Settings& s) { s.crash_at_file_op = n; });
        expect_recovered("power cut at call " + std::to_string(n));
        return cut;
    });
    std::printf("program move: %u power cuts, each left as it was or completed by a second run\n", cuts);
}

}  // namespace
