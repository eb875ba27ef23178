// A removal across two workstations: killed on one before each of its
// changing file operations in turn, it is completed by the next start on the
// other (qdadmin recover, or qdutil's start), every file counted once and the
// list sound; qdutil in its menu on one workstation while qdadmin removes
// files on the other, in both orders (refused beside it, taken over with
// --take-over), and what qdutil lists afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "removal_list.h"

namespace {

namespace fs = std::filesystem;
using qdtest::RemovalList;
using qdtest::Terminal;

class RemovalAcross : public ::testing::Test {
protected:
    void SetUp() override { QD_REQUIRE_WORKSTATIONS(w); }
    qdtest::Workstations w;
};

TEST_F(RemovalAcross, KilledOnOneWorkstationItIsCompletedOnTheOtherCountingEachFileOnce) {
    RemovalList list(w);
    qdtest::TempDir saved;
    const fs::path start = saved.path() / "start";
    fs::copy(list.inst.dir, start, fs::copy_options::recursive);
    int begun = 0, by_qdutil = 0;
    uint32_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        fs::remove_all(list.inst.dir);
        fs::copy(start, list.inst.dir, fs::copy_options::recursive);
        qdtest::Ran r = list.remove(0, {"QDPC_KILL_AT_FILE_OP=" + std::to_string(n)});
        if (r.exit_code == 0) break;   // through before operation n
        ASSERT_EQ(r.exit_code, -1) << "not killed: " << r.output;
        const qdtest::RemovalState at_kill = list.state();
        const bool was_begun = at_kill.letter == "y" || at_kill.letter == "v";
        begun += was_begun;
        // The other workstation's next start: qdutil's for every third kill.
        if (n % 3 == 0) {
            list.start_and_leave_qdutil(1);
            ++by_qdutil;
        } else {
            qdtest::Ran rec = list.recover(1);
            ASSERT_EQ(rec.exit_code, 0) << rec.output;
        }
        if (was_begun || list.marks() == qdtest::kRemoved) {
            // Begun, or through already but for what follows the letter a.
            list.removed_once();
        } else {
            const qdtest::RemovalState s = list.state();
            EXPECT_EQ(list.marks(), 0) << describe(s);
            EXPECT_EQ(s.files_removed, qdtest::kRemovedBefore) << describe(s);
            EXPECT_EQ(s.letter, "a") << describe(s);
            // Not begun: the same remove on the other workstation does it whole.
            qdtest::Ran again = list.remove(1);
            ASSERT_EQ(again.exit_code, 0) << again.output;
            list.removed_once();
        }
        if (n % 8 == 0) list.sound(1);
        if (HasFailure()) break;
    }
    list.sound(0);
    EXPECT_GE(begun, qdtest::kRemoved) << "every mark was a kill point inside the removal";
    EXPECT_GT(by_qdutil, 0);
    std::printf("kill points: %u, inside the removal: %d, completed by qdutil: %d\n", n - 1, begun, by_qdutil);
}

TEST_F(RemovalAcross, QdutilInItsMenuOnOneWhileQdadminRemovesOnTheOther) {
    struct Order {
        const char* name;
        size_t qdutil_on, qdadmin_on;
    } orders[] = {{"qdutil on 1, qdadmin on 2", 0, 1}, {"qdutil on 2, qdadmin on 1", 1, 0}};
    std::vector<std::string> remove = {"remove", "C:\\QD"}, take_over = {"remove", "--take-over", "C:\\QD"};
    for (const std::string& n : RemovalList::names()) {
        remove.push_back(n);
        take_over.push_back(n);
    }
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        RemovalList list(w);
        {
            // The running qdutil's sign of life is seen through the other
            // mount: qdadmin there refuses, naming it, and changes nothing;
            // qdutil goes on working.
            Terminal t;
            ASSERT_TRUE(t.start(list.qdutil(o.qdutil_on, true)));
            ASSERT_TRUE(t.wait_for_text(qdtest::kMenuPrompt, 20000)) << t.screen_text();
            const std::string reg = qdtest::read_file(list.inst.dir / "qd3.qdx");
            qdtest::Ran r = list.admin(o.qdadmin_on, remove);
            EXPECT_NE(r.exit_code, 0) << r.output;
            EXPECT_NE(r.output.find(" is running on this index list"), std::string::npos) << r.output;
            EXPECT_EQ(qdtest::read_file(list.inst.dir / "qd3.qdx"), reg);
            t.type("L");
            ASSERT_TRUE(t.wait_for_text("DOC1.TXT", 20000)) << t.screen_text();
            t.type(qdtest::xterm::kEsc);
            ASSERT_TRUE(t.wait_for_text(qdtest::kMenuPrompt, 20000)) << t.screen_text();

            // Taken over: qdadmin removes, and qdutil's next menu key ends its
            // run with the report, as after a second workstation's start.
            r = list.admin(o.qdadmin_on, take_over);
            EXPECT_EQ(r.exit_code, 0) << r.output;
            list.removed_once();
            const std::string activity = qdtest::read_file(list.inst.dir / "qd13.qdx");
            t.type("L");
            std::string seen;
            t.wait_until([&] {
                seen += t.row_text(0) + "\n";
                return t.exited();
            }, 20000);
            EXPECT_NE(seen.find("Ich beende diesen Aufruf von ViVIDAV."), std::string::npos) << seen;
            ASSERT_TRUE(t.wait_exit(20000));
            EXPECT_EQ(t.exit_code(), 0);
            EXPECT_EQ(qdtest::read_file(list.inst.dir / "qd13.qdx"), activity);
        }
        // Started again there, qdutil lists the register as the other workstation left it.
        Terminal t;
        ASSERT_TRUE(t.start(list.qdutil(o.qdutil_on)));
        ASSERT_TRUE(t.wait_for_text(qdtest::kMenuPrompt, 20000)) << t.screen_text();
        t.type("L");
        ASSERT_TRUE(t.wait_for_text("DOC7.TXT", 20000)) << t.screen_text();
        EXPECT_FALSE(t.contains("DOC1.TXT")) << t.screen_text();
        t.type(qdtest::xterm::kEsc);
        ASSERT_TRUE(t.wait_for_text(qdtest::kMenuPrompt, 20000)) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit(20000));
        EXPECT_EQ(t.exit_code(), 0);
        list.sound(o.qdutil_on);
    }
}

}  // namespace

namespace {

// While removals run through one workstation, the state file is renamed
// under the other's searches (a to y to v to a): every qdadmin list there
// finds the list and lists it, never "no index list".
TEST_F(RemovalAcross, ListsOnTheOtherWorkstationFindTheListThroughEveryRename) {
    RemovalList list(w);
    pid_t remover = ::fork();
    if (remover == 0) {
        int failed = 0;
        for (int k = 1; k <= qdtest::kListFiles; ++k)
            failed += list.admin(0, {"remove", "C:\\QD", "doc" + std::to_string(k) + ".txt"}).exit_code != 0;
        ::_exit(failed);
    }
    int lists = 0;
    int status = 0;
    while (::waitpid(remover, &status, WNOHANG) == 0) {
        qdtest::Ran r = list.admin(1, {"list", "C:\\QD"});
        ++lists;
        EXPECT_EQ(r.output.find("no index list"), std::string::npos) << "list " << lists << ": " << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
        if (HasFailure()) {
            ::waitpid(remover, &status, 0);
            break;
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "removals that failed";
    EXPECT_GT(lists, 3);
    const qdtest::RemovalState s = list.state();
    EXPECT_EQ(s.files_removed, qdtest::kRemovedBefore + qdtest::kListFiles) << describe(s);
    std::printf("lists on workstation 2 during 8 removals on 1: %d\n", lists);
}

}  // namespace

namespace {

// A removal of the first host user's on workstation 1 that stopped with two
// of its marks written (the disk was full, so the run gave up and ended) is
// completed by the second host user on workstation 2 (the list
// handed over to that user, as only the administrator changes it): the
// removal list, the state file and the register the first user made through
// one mount are read, renamed, changed and deleted by the other through the
// other. Afterwards the first user changes what the second left: nothing the
// group should be allowed is refused. A run that was killed instead leaves
// its user's activity record: the other user is refused beside it, as
// beside any other user at work, and changes nothing; its own user's next
// run completes it.
TEST_F(RemovalAcross, StoppedByOneUserItIsCompletedByTheOtherUserOnTheOtherWorkstation) {
    qdtest::HostUsers u;
    QD_REQUIRE_HOST_USERS(u);
    struct Case {
        const char* name;
        bool killed;      // else the run gave up at a full disk
        bool by_qdutil;   // the second user's qdutil start, else qdadmin recover
    } cases[] = {{"given up, completed by the second user's qdadmin recover", false, false},
                 {"given up, completed by the second user's qdutil start", false, true},
                 {"killed: the second user is refused beside the record left", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemovalList list(w);
        list.share_with(u);
        list.run_as(1, u.second);
        const uint32_t at = list.operation_with_marks(2, !c.killed);
        ASSERT_NE(at, 0u) << "no file operation with two marks written";
        qdtest::Ran stopped = list.remove(0, RemovalList::stop_at(at, !c.killed));
        EXPECT_EQ(stopped.exit_code, c.killed ? -1 : 3) << stopped.output;
        ASSERT_EQ(list.state().letter, "y");
        ASSERT_EQ(list.marks(), 2);

        qdtest::hand_over_to(list.inst, u.second);
        if (c.killed) {
            const std::string reg = qdtest::read_file(list.inst.dir / "qd3.qdx");
            qdtest::Ran refused = list.recover(1);
            EXPECT_EQ(refused.exit_code, 1) << refused.output;
            EXPECT_NE(refused.output.find("another program or workstation is working on the index list"),
                      std::string::npos) << refused.output;
            EXPECT_EQ(qdtest::read_file(list.inst.dir / "qd3.qdx"), reg);
            EXPECT_EQ(list.state().letter, "y");
            qdtest::hand_over_to(list.inst, u.first);
            qdtest::Ran rec = list.admin(0, {"recover", "--yes", "C:\\QD"});
            ASSERT_EQ(rec.exit_code, 0) << rec.output;
        } else if (c.by_qdutil) {
            list.start_and_leave_qdutil(1);
        } else {
            qdtest::Ran rec = list.recover(1);
            ASSERT_EQ(rec.exit_code, 0) << rec.output;
        }
        list.removed_once();
        list.sound(1);

        // Handed back, the first user removes the rest on workstation 1.
        qdtest::hand_over_to(list.inst, u.first);
        qdtest::Ran r = list.admin(0, {"remove", "--yes", "C:\\QD", "doc7.txt", "doc8.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        const qdtest::RemovalState s = list.state();
        EXPECT_EQ(s.files_removed, qdtest::kRemovedBefore + qdtest::kListFiles) << describe(s);
        list.sound(0);
    }
}

// A document directory the first user keeps to himself (his, mode 0700),
// beside the list he gave to the group: the second user, now the
// administrator, cannot move it from workstation 2. The host refuses, the
// program says so in its words, and nothing is lost or half done.
TEST_F(RemovalAcross, WhatTheGroupMustNotGetIsRefusedWithTheSystemsMessage) {
    qdtest::HostUsers u;
    QD_REQUIRE_HOST_USERS(u);
    RemovalList list(w);
    const fs::path texte = list.inst.root.path() / "texte";
    fs::create_directories(texte);
    for (int k = 1; k <= qdtest::kListFiles; ++k)
        qdtest::write_file(texte / ("DOC" + std::to_string(k) + ".TXT"), "Text " + std::to_string(k) + "\r\n");
    list.share_with(u);
    ::chmod(texte.c_str(), 0700);
    // The drive's root is the group's to make directories in.
    ASSERT_EQ(::chown(list.inst.root.path().c_str(), -1, u.gid), 0);
    ::chmod(list.inst.root.path().c_str(), 02775);
    list.run_as(1, u.second);
    qdtest::hand_over_to(list.inst, u.second);
    const std::string table = qdtest::read_file(list.inst.dir / "qd4.qdx");

    qdtest::Ran r = list.admin(1, {"move-docs", "C:\\QD", "c:\\texte\\", "c:\\archiv\\"});
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("access denied by the host"), std::string::npos) << r.output;
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(qdtest::read_file(list.inst.dir / "qd4.qdx"), table);
    for (int k = 1; k <= qdtest::kListFiles; ++k)
        EXPECT_EQ(qdtest::read_file(texte / ("DOC" + std::to_string(k) + ".TXT")), "Text " + std::to_string(k) + "\r\n");
    list.sound(1);
}

}  // namespace
