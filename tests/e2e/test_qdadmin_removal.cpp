// qdadmin remove as a process: a pattern that matches more than 64 files is
// removed in groups of at most 64, each a whole removal; killed before each
// of its file operations in turn, the next qdadmin recover or qdutil start
// leaves exactly the groups begun before the kill marked, every file counted
// once, and a sound list; the same remove again marks the rest. qdutil and
// qdadmin on one list at once, in both orders, and the administrator check
// in network mode.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../platform/child_process.h"
#include "harness.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"
#include "testkit/removal_state.h"
#include "tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using qd::store::Cw;
using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;

constexpr int kInArchive = 70;      // files in c:\texte\archiv\ : a group of 64 and one of 6
constexpr int kElsewhere = 10;      // files in c:\texte\ after them
constexpr uint16_t kRemovedBefore = 7;
const char* const kPattern = "c:\\texte\\archiv\\*.*";

std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

using State = qdtest::RemovalState;

State read_state(const fs::path& dir) { return qdtest::read_removal_state(dir); }

// How many of the archive's files (numbers 1..kInArchive) are marked, when
// they are the first ones and nothing else is; -1 otherwise.
int marked_prefix(const State& s) {
    int n = 0;
    while (n < kInArchive && s.marked[static_cast<size_t>(n)]) ++n;
    for (size_t k = static_cast<size_t>(n); k < s.marked.size(); ++k)
        if (s.marked[k]) return -1;
    return n;
}

using qdtest::describe;

class QdadminRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        // Directory table: c:\texte\archiv\ at 0, c:\texte\ after it.
        std::string table = std::string("\x10") + "c:\\texte\\archiv\\" + "\x06" + "Archiv";
        const uint16_t texte = static_cast<uint16_t>(table.size());
        table += std::string("\x09") + "c:\\texte\\" + "\x04" + "Text";
        std::string reg;
        for (int k = 1; k <= kInArchive + kElsewhere; ++k) {
            std::string name = "DOC" + std::to_string(k) + ".TXT";
            std::string r(21, '\0');
            r[0] = static_cast<char>(name.size());
            name.copy(&r[1], name.size());
            uint16_t dir = k <= kInArchive ? 0 : texte;
            r[18] = static_cast<char>(dir & 0xFF);
            r[19] = static_cast<char>(dir >> 8);
            reg += r;
        }
        qdtest::write_file(inst.dir / "qd3.qdx", reg);
        qdtest::write_file(inst.dir / "qd4.qdx", table);
        inst.set_word(Cw::fil_exist, kInArchive + kElsewhere);
        inst.set_word(Cw::files_removed, kRemovedBefore);
        inst.write_record();
    }

    std::vector<std::string> env(uint32_t kill_at = 0) const {
        std::vector<std::string> e = {"QDPC_DRIVES=C=" + inst.root.str(), "QDPC_VIRTUAL_CLOCK=1"};
        if (kill_at) e.push_back("QDPC_KILL_AT_FILE_OP=" + std::to_string(kill_at));
        return e;
    }
    qdtest::Ran admin(const std::vector<std::string>& args, uint32_t kill_at = 0) const {
        std::vector<std::string> argv = {qdtest::program("qdadmin")};
        argv.insert(argv.end(), args.begin(), args.end());
        return qdtest::run_program(argv, env(kill_at));
    }
    Launch qdutil() const {
        Launch l;
        l.program = qdtest::program("qdutil");
        l.args = {"C:\\QD"};
        l.env = inst.env();
        l.directory = inst.root.str();
        return l;
    }
    // qdutil started and left again from its menu.
    void start_and_leave_qdutil() {
        Terminal t;
        ASSERT_TRUE(t.start(qdutil()));
        ASSERT_TRUE(t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 10000)) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit(10000));
        EXPECT_EQ(t.exit_code(), 0);
    }
    void sound() {
        qdtest::Ran check = qdtest::run_program({qdtest::program("qdcheck"), "C:\\QD"}, env());
        EXPECT_EQ(check.exit_code, 0) << check.output;
    }
    void snapshot(const fs::path& to) {
        fs::remove_all(to);
        fs::copy(inst.dir, to, fs::copy_options::recursive);
    }
    void restore(const fs::path& from) {
        fs::remove_all(inst.dir);
        fs::copy(from, inst.dir, fs::copy_options::recursive);
    }

    Installation inst;
};

TEST_F(QdadminRemoval, MoreThan64FilesAreRemovedInGroupsAndCountedOnce) {
    qdtest::Ran r = admin({"remove", "C:\\QD", kPattern});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    State s = read_state(inst.dir);
    EXPECT_EQ(marked_prefix(s), kInArchive) << describe(s);
    EXPECT_EQ(s.files_removed, kRemovedBefore + kInArchive);
    EXPECT_EQ(s.letter, "a");
    EXPECT_FALSE(s.list || s.count);
    sound();
    // Listed with --removed, gone from the plain list.
    qdtest::Ran all = admin({"list", "--removed", "C:\\QD"});
    EXPECT_NE(all.output.find("1\tDOC1.TXT\tc:\\texte\\archiv\\\tArchiv\tremoved\n"), std::string::npos) << all.output;
    qdtest::Ran present = admin({"list", "C:\\QD"});
    EXPECT_EQ(present.output.find("archiv"), std::string::npos);
    // Nothing is left to match: refused, nothing changed.
    r = admin({"remove", "C:\\QD", kPattern});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(read_state(inst.dir).files_removed, kRemovedBefore + kInArchive);
}

TEST_F(QdadminRemoval, EveryKillLeavesWholeGroupsAndTheNextStartCompletesTheOneUnderWay) {
    qdtest::TempDir saved;
    const fs::path start = saved.path() / "start";
    snapshot(start);
    int begun_kills = 0, by_qdutil = 0;
    uint32_t n = 1;
    for (; n < 2000; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        restore(start);
        qdtest::Ran r = admin({"remove", "C:\\QD", kPattern}, n);
        if (r.exit_code == 0) break;   // it ran to its end before operation n
        ASSERT_EQ(r.exit_code, -1) << "not killed: " << r.output;
        State at_kill = read_state(inst.dir);
        const int before = marked_prefix(at_kill);
        ASSERT_GE(before, 0) << describe(at_kill);
        const bool begun = at_kill.letter == "y" || at_kill.letter == "v";
        if (begun) ++begun_kills;
        // The groups finished before the kill, and the one under way if its
        // letter was switched: the group its removal list names.
        int whole = before;
        if (begun) {
            // With v and no list left, every mark of the group is written.
            std::string list = at_kill.list ? qdtest::read_file(inst.dir / "qdutmp.qdx") : "";
            if (at_kill.letter == "y") {
                ASSERT_GE(list.size(), 2u);
            }
            for (size_t at = 0; at + 2 <= list.size(); at += 2)
                whole = std::max(whole, static_cast<uint8_t>(list[at]) | (static_cast<uint8_t>(list[at + 1]) << 8));
        } else {
            EXPECT_TRUE(before % 64 == 0 || before == kInArchive) << describe(at_kill);
        }
        // The next start completes it: qdutil's for every seventh kill, qdadmin recover's otherwise.
        if (n % 7 == 0) {
            start_and_leave_qdutil();
            ++by_qdutil;
        } else {
            qdtest::Ran rec = admin({"recover", "C:\\QD"});
            ASSERT_EQ(rec.exit_code, 0) << rec.output;
        }
        State after = read_state(inst.dir);
        EXPECT_EQ(marked_prefix(after), whole) << describe(after);
        EXPECT_EQ(after.files_removed, kRemovedBefore + whole) << describe(after);
        EXPECT_EQ(after.letter, "a");
        // Killed before its switch, a group may leave its list with the letter
        // a; the next removal writes it anew.
        if (begun) {
            EXPECT_FALSE(after.list || after.count) << describe(after);
        }
        if (n % 25 == 0) sound();
        // The same remove again marks the rest, each counted once.
        r = admin({"remove", "C:\\QD", kPattern});
        ASSERT_EQ(r.exit_code, whole == kInArchive ? 1 : 0) << r.output;
        after = read_state(inst.dir);
        EXPECT_EQ(marked_prefix(after), kInArchive) << describe(after);
        EXPECT_EQ(after.files_removed, kRemovedBefore + kInArchive) << describe(after);
    }
    sound();
    EXPECT_GE(begun_kills, kInArchive);   // every mark of both groups was a kill point
    EXPECT_GT(by_qdutil, 0);
    std::printf("kill points: %u, inside a group: %d, completed by qdutil: %d\n", n - 1, begun_kills, by_qdutil);
}

TEST_F(QdadminRemoval, WithQdutilInItsMenuQdadminRefusesUntilItLeaves) {
    // Single PC: qdutil holds no file between its menu keys, but its record
    // shows that it runs: the removal is refused rather than ending it, and
    // works once it has left.
    Terminal t;
    ASSERT_TRUE(t.start(qdutil()));
    ASSERT_TRUE(t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 10000)) << t.screen_text();
    qdtest::Ran r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("is running on this index list"), std::string::npos) << r.output;
    EXPECT_FALSE(read_state(inst.dir).marked[0]);
    t.type("E");
    ASSERT_TRUE(t.wait_exit(10000));
    EXPECT_EQ(t.exit_code(), 0);
    r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(read_state(inst.dir).marked[0]);
}

TEST_F(QdadminRemoval, OnlyTheAdministratorChangesAListInNetworkMode) {
    inst.set_word(Cw::control_word, 0x0008);
    inst.write_record();
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list("jemand", {"jemand", login()}));
    std::string before = qdtest::read_file(inst.dir / "qd3.qdx");
    qdtest::Ran r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("only the administrator"), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), before);
    // Reading is anyone's.
    EXPECT_EQ(admin({"list", "C:\\QD"}).exit_code, 0);
    // The administrator may.
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(login(), {"jemand", login()}));
    r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(read_state(inst.dir).marked[0]);
}

TEST_F(QdadminRemoval, WaitsWhileAnotherProgramChangesTheListThenRefusesWithTheReason) {
    inst.set_word(Cw::control_word, 0x0008);
    inst.write_record();
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(login(), {login()}));
    const std::string before = qdtest::read_file(inst.dir / "qd3.qdx");
    {
        // Another program writes the control record for longer than the wait.
        qdtest::ChildProcess holder;
        ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                                 {"QDPC_DRIVES=C=" + inst.root.str()}));
        ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
        qdtest::Ran r = admin({"remove", "C:\\QD", "doc1.txt"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("waiting: another program holds a file"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("stayed busy: another program held qd1.qdx"), std::string::npos) << r.output;
        ASSERT_EQ(holder.ask("release"), "0");
    }
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), before);
    // Another program's letter: refused with it, nothing changed.
    fs::rename(inst.dir / "qd7a.qdx", inst.dir / "qd7c.qdx");
    qdtest::Ran r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("state letter c"), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), before);
    // Two state files name no letter: refused, and the reason says so.
    qdtest::write_file(inst.dir / "qd7a.qdx", "");
    r = admin({"remove", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("(more than one state file)"), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), before);
    EXPECT_TRUE(fs::exists(inst.dir / "qd7a.qdx"));
    EXPECT_TRUE(fs::exists(inst.dir / "qd7c.qdx"));
}

// --no-wait tries once and refuses at once; --wait SECONDS bounds every
// wait, the one for a list in state m too, which by default ends after the
// standard 60 seconds (virtual clock) instead of never; each wait is said once,
// with what it waits for and for how long.
TEST_F(QdadminRemoval, NoWaitRefusesAtOnceAndWaitBoundsEveryWaitStateMToo) {
    const std::string before = qdtest::read_file(inst.dir / "qd3.qdx");
    {
        qdtest::ChildProcess holder;
        ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                                 {"QDPC_DRIVES=C=" + inst.root.str()}));
        ASSERT_EQ(holder.ask("hold C:\\QD\\QD13.QDX 11"), "0");
        // On the real clock: the standard wait would take a minute.
        auto start = std::chrono::steady_clock::now();
        qdtest::Ran r = qdtest::run_program({qdtest::program("qdadmin"), "remove", "--no-wait", "C:\\QD", "doc1.txt"},
                                            {"QDPC_DRIVES=C=" + inst.root.str()});
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("qdadmin remove --no-wait on a busy list: %.3f s\n", seconds);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_EQ(r.output.find("waiting"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("the index list is busy: another program holds qd13.qdx"), std::string::npos)
            << r.output;
        EXPECT_LT(seconds, 30.0);

        r = admin({"remove", "--wait", "10", "C:\\QD", "doc1.txt"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("qdadmin: waiting: another program holds a file of the index list ([qd13]), for at "
                                "most 10 s (--wait, --no-wait)\n"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("stayed busy: another program held qd13.qdx for the whole wait"), std::string::npos)
            << r.output;
        ASSERT_EQ(holder.ask("release"), "0");
    }
    fs::rename(inst.dir / "qd7a.qdx", inst.dir / "qd7m.qdx");
    for (const char* wait : {"--wait=5", ""}) {
        std::vector<std::string> args = {"remove", "C:\\QD", "doc1.txt"};
        if (*wait) args.insert(args.begin() + 1, wait);
        qdtest::Ran r = admin(args);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(std::string("waiting: another program holds the index list (state letter m), for at "
                                            "most ") + (*wait ? "5" : "60") + " s"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("held the index list (state letter m) for the whole wait"), std::string::npos)
            << r.output;
    }
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), before);
    // SECONDS is a whole number up to a day, and only the changing commands wait.
    for (std::vector<std::string> args : {std::vector<std::string>{"remove", "--wait", "C:\\QD", "doc1.txt"},
                                          {"remove", "--wait=-1", "C:\\QD", "doc1.txt"},
                                          {"remove", "--wait=86401", "C:\\QD", "doc1.txt"},
                                          {"remove", "C:\\QD", "doc1.txt", "--wait"},
                                          {"list", "--no-wait", "C:\\QD"}}) {
        qdtest::Ran r = admin(args);
        EXPECT_EQ(r.exit_code, 2) << args[1] << ": " << r.output;
    }
}

TEST_F(QdadminRemoval, QdutilStartedDuringARemovalLeavesItToQdadminWhichFinishesIt) {
    // The first file operation at which the removal under way holds the letter y.
    qdtest::TempDir saved;
    const fs::path start = saved.path() / "start";
    snapshot(start);
    uint32_t inside = 0;
    for (uint32_t n = 1; n < 200 && inside == 0; ++n) {
        restore(start);
        if (admin({"remove", "C:\\QD", kPattern}, n).exit_code != -1) break;
        if (read_state(inst.dir).letter == "y") inside = n + 1;
    }
    ASSERT_NE(inside, 0u);
    restore(start);

    // qdadmin stops itself there, in the middle of its first group.
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& e : env()) ::putenv(const_cast<char*>((new std::string(e))->c_str()));
        std::string stop = "QDPC_STOP_AT_FILE_OP=" + std::to_string(inside);
        ::putenv(stop.data());
        std::string program = qdtest::program("qdadmin");
        ::execl(program.c_str(), program.c_str(), "remove", "C:\\QD", kPattern, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const State during = read_state(inst.dir);
    ASSERT_EQ(during.letter, "y") << describe(during);

    // qdutil starts meanwhile: the removal is alive, so it is not completed
    // behind qdadmin's back; the start waits for it and then refuses.
    {
        Terminal t;
        ASSERT_TRUE(t.start(qdutil()));
        EXPECT_TRUE(t.wait_exit(20000)) << t.screen_text();
        EXPECT_FALSE(t.contains("Ihre Wahl (H = Hilfe, E = Ende):"));
    }
    const State after_qdutil = read_state(inst.dir);
    EXPECT_EQ(after_qdutil.marked, during.marked) << describe(after_qdutil);
    EXPECT_EQ(after_qdutil.files_removed, during.files_removed);
    EXPECT_EQ(after_qdutil.letter, "y");

    // qdadmin goes on and finishes; every file is counted once.
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    State done = read_state(inst.dir);
    EXPECT_EQ(marked_prefix(done), kInArchive) << describe(done);
    EXPECT_EQ(done.files_removed, kRemovedBefore + kInArchive);
    EXPECT_EQ(done.letter, "a");
    sound();
}

}  // namespace
