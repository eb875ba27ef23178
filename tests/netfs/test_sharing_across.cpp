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
#include "workstations.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;

std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

const char* const kMenu = "Ihre Wahl (H = Hilfe, E = Ende):";

// qdutil on workstation `ws` of `inst` (which lies on the first), on the
// real clock where its waits and messages must take their time.
Launch qdutil_on(const qdtest::Workstations& w, size_t ws, const Installation& inst, bool real_clock) {
    Launch l = inst.qdutil();
    const std::string root = w.on(ws, inst.root.path()).string();
    l.env = {{"QDPC_DRIVES", "C=" + root}};
    if (!real_clock) l.env.push_back({"QDPC_VIRTUAL_CLOCK", "1"});
    l.directory = root;
    return l;
}

void network_mode(Installation& inst, const std::string& admin, const std::vector<std::string>& users) {
    inst.set_word(qd::store::Cw::control_word, 0x0008);
    inst.write_record();
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(admin, users));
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

TEST_F(Across, AFileHeldOnOneWorkstationIsWaitedForOnTheOther) {
    Installation inst;
    qdtest::ChildProcess holder;
    ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                             {"QDPC_DRIVES=C=" + w.on(1, inst.root.path()).string()}));
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    Terminal t;
    ASSERT_TRUE(t.start(qdutil_on(w, 0, inst, true)));
    ASSERT_TRUE(t.wait_for_text("Index list is busy; Please wait or press a key to cancel. [qd1]", 15000))
        << t.screen_text();
    EXPECT_FALSE(t.contains(kMenu));
    ASSERT_EQ(holder.ask("release"), "0");
    ASSERT_TRUE(t.wait_until([&] { return t.contains(kMenu); }, 15000)) << t.screen_text();
    t.type("e");
    ASSERT_TRUE(t.wait_exit(10000));
    EXPECT_EQ(t.exit_code(), 0);
}

TEST_F(Across, TheSameUserOnTheOtherWorkstationTakesTheRecordOver) {
    Installation inst;
    network_mode(inst, login(), {"jemand", login()});
    Terminal first, second;
    ASSERT_TRUE(first.start(qdutil_on(w, 0, inst, true)));
    ASSERT_TRUE(first.wait_until([&] { return first.contains(kMenu); }, 15000)) << first.screen_text();
    ASSERT_TRUE(second.start(qdutil_on(w, 1, inst, false)));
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
    ASSERT_GE(left.size(), 8u);
    EXPECT_EQ(left.substr(4, 2), std::string("\0\0", 2)) << "idle once the second run has left";
}

TEST_F(Across, AnotherUserAtWorkOnTheOtherWorkstationRefusesTheStart) {
    Installation inst;
    network_mode(inst, login(), {"jemand", login()});
    // "jemand" indexes on workstation 2: its record, written there.
    const std::string record = std::string("\xE8\x03\x01\x00", 4) + std::string(4, '\0');
    qdtest::write_file(w.on(1, inst.dir / "qd13.qdx"), record);
    Terminal t;
    ASSERT_TRUE(t.start(qdutil_on(w, 0, inst, false)));
    ASSERT_TRUE(t.wait_for_text("indiziert gerade Dateien mit ViVIDAV.", 15000)) << t.screen_text();
    ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
    EXPECT_FALSE(t.contains(kMenu));
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx"), record);
}

TEST_F(Across, OnlyTheAdministratorChangesTheListFromEitherWorkstation) {
    Installation inst;
    std::string reg(21, '\0');
    reg[0] = 8;
    std::string("DOC1.TXT").copy(&reg[1], 8);
    qdtest::write_file(inst.dir / "qd3.qdx", reg);
    qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x03") + "c:\\" + "\x01" + "C");
    inst.set_word(qd::store::Cw::fil_exist, 1);
    network_mode(inst, "jemand", {"jemand", login()});
    auto admin_on = [&](size_t ws) {
        return qdtest::run_program({qdtest::program("qdadmin"), "remove", "C:\\QD", "doc1.txt"},
                                   {"QDPC_DRIVES=C=" + w.on(ws, inst.root.path()).string(), "QDPC_VIRTUAL_CLOCK=1"});
    };
    qdtest::Ran r = admin_on(1);
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("only the administrator"), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx"), reg);
    // Made the administrator on workstation 1, the change is allowed on 2.
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(login(), {"jemand", login()}));
    r = admin_on(1);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd3.qdx")[0], '\0');
}

}  // namespace
