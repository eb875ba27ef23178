// Two workstations on one volume, each its own mount: the sharing modes give
// the same answers across the mounts as on one; a file held on one makes a
// start on the other wait with its busy text; the activity records of the
// two (the same user on a second workstation, another user at work) and the
// administrator check hold across them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/dos.h"
#include "qdutil_installation.h"
#include "testkit/machine.h"
#include "tools/run_program.h"
#include "removal_list.h"
#include "workstations.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;

const char* const kMenu = "Ihre Wahl (H = Hilfe, E = Ende):";

// qdutil on workstation `ws` of `inst` (which lies on the first) as host
// user `user`, on the real clock where its waits and messages must take
// their time.
Launch qdutil_on(const qdtest::Workstations& w, size_t ws, const Installation& inst, const std::string& user,
                 bool real_clock) {
    const std::vector<std::string> argv = qdtest::HostUsers::as(user, {qdtest::program("qdutil"), "C:\\QD"});
    Launch l;
    l.program = argv[0];
    l.args.assign(argv.begin() + 1, argv.end());
    const std::string root = w.on(ws, inst.root.path()).string();
    l.env = {{"QDPC_DRIVES", "C=" + root}};
    if (!real_clock) l.env.push_back({"QDPC_VIRTUAL_CLOCK", "1"});
    l.directory = root;
    return l;
}

// Every open mode of DOS: access read, write, both, in each sharing mode.
std::vector<uint8_t> every_mode() {
    std::vector<uint8_t> m;
    for (uint8_t sharing : {0x00, 0x10, 0x20, 0x30, 0x40})
        for (uint8_t access : {0, 1, 2}) m.push_back(static_cast<uint8_t>(sharing | access));
    return m;
}

// For each pair (held by the other process, opened here) whether the open
// here was granted: "1" or "0", one row per held mode.
std::string sharing_table(const std::string& holder_root) {
    qdtest::ChildProcess holder;
    if (!holder.start({qdtest::binary_path("tests/store/store_helper_holder")}, {"QDPC_DRIVES=C=" + holder_root})) {
        ADD_FAILURE() << "the holder did not start";
        return "";
    }
    std::string table;
    for (uint8_t held : every_mode()) {
        char m[8];
        std::snprintf(m, sizeof m, "%x", held);
        const bool holds = holder.ask(std::string("hold C:\\SHARED.DAT ") + m) == "0";
        for (uint8_t mode : every_mode()) {
            dos::Handle h = 0;
            const bool granted = dos::open_file("C:\\SHARED.DAT", mode, h) == dos::kOk;
            if (granted) dos::close_file(h);
            table += granted ? '1' : '0';
        }
        table += '\n';
        if (holds) {
            EXPECT_EQ(holder.ask("release"), "0");
        }
    }
    return table;
}

class Across : public ::testing::Test {
protected:
    void SetUp() override { QD_REQUIRE_WORKSTATIONS(w); }
    qdtest::Workstations w;
};

TEST_F(Across, SharingModesGiveTheSameAnswersAsOnOneMount) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    qdtest::write_file(root.path() / "SHARED.DAT", "data");
    const std::string same_mount = sharing_table(root.str());
    const std::string across = sharing_table(w.on(1, root.path()).string());
    EXPECT_EQ(across, same_mount);
    // Sound tables: deny-all held refuses every open, deny-none of reading
    // grants deny-none of reading.
    ASSERT_EQ(same_mount.size(), 15u * 16u);
    EXPECT_EQ(same_mount.substr(3 * 16, 15), std::string(15, '0'));   // 10h: deny all, read
    EXPECT_EQ(same_mount[12 * 16 + 12], '1');                           // 40h held, 40h opened
}

// Each workstation's programs as a host user of their own, on a list in
// network mode that the first user owns and has given to the host group
// both are in: what one makes through one mount the other opens and changes
// through the other, the server checking the permissions.
class UsersAcross : public ::testing::Test {
protected:
    void SetUp() override {
        QD_REQUIRE_WORKSTATIONS(w);
        QD_REQUIRE_HOST_USERS(u);
        // A register of one file, DOC1.TXT in c:\.
        reg[0] = 8;
        std::string("DOC1.TXT").copy(&reg[1], 8);
        qdtest::write_file(inst.dir / "qd3.qdx", reg);
        qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x03") + "c:\\" + "\x01" + "C");
        inst.set_word(qd::store::Cw::fil_exist, 1);
        qdtest::share_with(w, inst, u);
    }
    std::string reg = std::string(21, '\0');
    qdtest::Workstations w;
    qdtest::HostUsers u;
    Installation inst;
};

TEST_F(UsersAcross, AFileHeldByTheOtherUserIsWaitedForAndTheStartGoesOnAtItsRelease) {
    // The second user holds the control record the first user owns, for
    // writing and denying all, through workstation 2.
    qdtest::ChildProcess holder;
    ASSERT_TRUE(holder.start(qdtest::HostUsers::as(u.second, {qdtest::binary_path("tests/store/store_helper_holder")}),
                             {"QDPC_DRIVES=C=" + w.on(1, inst.root.path()).string()}));
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0") << "the group may write the control record";
    Terminal t;
    ASSERT_TRUE(t.start(qdutil_on(w, 0, inst, u.first, true)));
    ASSERT_TRUE(t.wait_for_text("Index list is busy; Please wait or press a key to cancel. [qd1]", 15000))
        << t.screen_text();
    EXPECT_FALSE(t.contains(kMenu));
    ASSERT_EQ(holder.ask("release"), "0");
    ASSERT_TRUE(t.wait_until([&] { return t.contains(kMenu); }, 15000)) << t.screen_text();
    t.type("e");
    ASSERT_TRUE(t.wait_exit(10000));
    EXPECT_EQ(t.exit_code(), 0);
}

TEST_F(UsersAcross, TheSameUserOnTheOtherWorkstationTakesTheRecordOver) {
    Terminal first, second;
    ASSERT_TRUE(first.start(qdutil_on(w, 0, inst, u.first, true)));
    ASSERT_TRUE(first.wait_until([&] { return first.contains(kMenu); }, 15000)) << first.screen_text();
    ASSERT_TRUE(second.start(qdutil_on(w, 1, inst, u.first, false)));
    ASSERT_TRUE(second.wait_for_text("Möchten Sie fortfahren? (j/n)", 15000)) << second.screen_text();
    EXPECT_TRUE(second.contains("arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz."));
    second.type("j");
    ASSERT_TRUE(second.wait_until([&] { return second.contains(kMenu); }, 15000)) << second.screen_text();
    const std::string taken = qdtest::read_file(inst.dir / "qd13.qdx");

    // The first workstation's next menu key ends its run, leaving the record alone.
    first.type("h");
    std::string seen;
    first.wait_until([&] {
        seen += first.row_text(0) + "\n";
        return first.exited();
    }, 15000);
    EXPECT_NE(seen.find("Ich beende diesen Aufruf von ViVIDAV."), std::string::npos) << seen;
    ASSERT_TRUE(first.wait_exit(10000));
    EXPECT_EQ(first.exit_code(), 0);
    EXPECT_EQ(qdtest::read_file(w.on(1, inst.dir / "qd13.qdx")), taken);

    second.type("e");
    ASSERT_TRUE(second.wait_exit(10000));
    EXPECT_EQ(second.exit_code(), 0);
    std::string left = qdtest::read_file(inst.dir / "qd13.qdx");
    ASSERT_GE(left.size(), 4u);
    EXPECT_EQ(left.substr(0, 2), std::string("\0\0", 2)) << "idle once the second run has left";
}

TEST_F(UsersAcross, TheOtherUserAtWorkOnTheOtherWorkstationRefusesTheStart) {
    // The first user's run made the activity file through workstation 1;
    // the second user's indexing run writes its record into it through
    // workstation 2, as the suite's indexer does.
    Terminal t;
    ASSERT_TRUE(t.start(qdutil_on(w, 0, inst, u.first, false)));
    ASSERT_TRUE(t.wait_for_text(kMenu, 15000)) << t.screen_text();
    t.type("e");
    ASSERT_TRUE(t.wait_exit(10000));
    const std::string indexing("\xE8\x03\x01\x00", 4);
    ASSERT_TRUE(qdtest::HostUsers::write_at(u.second, w.on(1, inst.dir / "qd13.qdx"), 4, indexing))
        << "the group may write the activity file";

    Terminal refused;
    ASSERT_TRUE(refused.start(qdutil_on(w, 0, inst, u.first, false)));
    ASSERT_TRUE(refused.wait_for_text("indiziert gerade Dateien mit ViVIDAV.", 15000)) << refused.screen_text();
    EXPECT_TRUE(refused.contains("Der Benutzer")) << refused.screen_text();
    EXPECT_TRUE(refused.contains(u.second)) << refused.screen_text();
    ASSERT_TRUE(refused.wait_exit(10000)) << refused.screen_text();
    EXPECT_FALSE(refused.contains(kMenu));
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx").substr(4, 4), indexing);

    // Its indexing over (its record idle again), the start goes on.
    ASSERT_TRUE(qdtest::HostUsers::write_at(u.second, w.on(1, inst.dir / "qd13.qdx"), 4, std::string(2, '\0')));
    Terminal again;
    ASSERT_TRUE(again.start(qdutil_on(w, 0, inst, u.first, false)));
    ASSERT_TRUE(again.wait_for_text(kMenu, 15000)) << again.screen_text();
    again.type("e");
    ASSERT_TRUE(again.wait_exit(10000));
    EXPECT_EQ(again.exit_code(), 0);
}

TEST_F(UsersAcross, OnlyTheAdministratorStartsAndChangesTheListFromEitherWorkstation) {
    auto remove_as = [&](const std::string& user, size_t ws) {
        return qdtest::run_program(
            qdtest::HostUsers::as(user, {qdtest::program("qdadmin"), "remove", "C:\\QD", "doc1.txt"}),
            {"QDPC_DRIVES=C=" + w.on(ws, inst.root.path()).string(), "QDPC_VIRTUAL_CLOCK=1"});
    };
    {
        SCOPED_TRACE("the second user, not the administrator, on workstation 2");
        qdtest::Ran r = remove_as(u.second, 1);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("only the administrator"), std::string::npos) << r.output;
        EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), reg);
        Terminal t;
        ASSERT_TRUE(t.start(qdutil_on(w, 1, inst, u.second, false)));
        ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
        EXPECT_TRUE(t.contains(std::string("Ihr Benutzername lautet:  \"") + u.second + "\"")) << t.screen_text();
        EXPECT_TRUE(t.contains("Ungültiger Administrator Name angegeben.")) << t.screen_text();
        EXPECT_FALSE(t.contains(kMenu));
    }
    // The first user hands the list over: now the second changes, through
    // workstation 2, the register the first user made, and the first is refused.
    qdtest::hand_over_to(inst, u.second);
    qdtest::Ran r = remove_as(u.first, 0);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("only the administrator"), std::string::npos) << r.output;
    r = remove_as(u.second, 1);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx")[0], '\0');
}

}  // namespace
