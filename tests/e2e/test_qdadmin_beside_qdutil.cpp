// qdadmin next to a running qdutil of the same user: the utility's record
// shows a sign of life while it runs, so a changing qdadmin command refuses
// and names it instead of ending the administrator's work; --take-over (and
// not --yes) ends the utility at its next operation as a second workstation
// does; a killed utility leaves no sign of life, only its record.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "qdutil_installation.h"
#include "tools/run_program.h"

namespace {

using qdtest::Installation;
using qdtest::Terminal;

std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

bool menu_up(const Terminal& t) { return t.contains("Ihre Wahl (H = Hilfe, E = Ende):"); }

class QdadminBesideQdutil : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // One directory of the table, for label to change.
        qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x09") + "c:\\texte\\" + "\x04" + "Text");
        qdtest::write_file(inst.dir / "qd3.qdx", "");
        if (GetParam()) {
            // Network mode: the administrator is this login, in slot 1.
            inst.set_word(qd::store::Cw::control_word, 0x0008);
            inst.write_record();
            qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(login(), {"jemand", login()}));
        }
    }
    qdtest::Ran admin(std::vector<std::string> args) const {
        args.insert(args.begin(), qdtest::program("qdadmin"));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + inst.root.str(), "QDPC_VIRTUAL_CLOCK=1"}, true);
    }
    // Whether the directory table holds the new label (menu A's rewrite
    // blanks the old entry and appends the new one).
    bool labelled() const { return qdtest::read_file(inst.dir / "qd4.qdx").find("\x03Neu") != std::string::npos; }
    void start_menu(Terminal& t) {
        // On the real clock, so its messages stay on the screen for their time.
        qdtest::Launch l = inst.qdutil();
        l.env = {{"QDPC_DRIVES", "C=" + inst.root.str()}};
        ASSERT_TRUE(t.start(l));
        ASSERT_TRUE(t.wait_until([&] { return menu_up(t); })) << t.screen_text();
    }

    Installation inst;
};

TEST_P(QdadminBesideQdutil, AChangeIsRefusedWhileTheUtilityRunsAndTakenAfterItLeaves) {
    Terminal t;
    start_menu(t);
    const std::string record = qdtest::read_file(inst.dir / "qd13.qdx");
    const std::string table = qdtest::read_file(inst.dir / "qd4.qdx");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--yes"}}) {
        std::vector<std::string> args = {"label"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"C:\\QD", "c:\\texte\\", "Neu"});
        qdtest::Ran r = admin(args);
        EXPECT_EQ(r.exit_code, 1) << r.error;
        EXPECT_NE(r.error.find("qdadmin: qdutil of "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(" is running on this index list"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("qd13.qdx, shows a sign of life"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("--take-over"), std::string::npos) << r.error;
        EXPECT_EQ(qdtest::read_file(inst.dir / "qd4.qdx"), table) << "nothing changed";
        EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx"), record) << "the utility's record stays its own";
    }
    // The utility goes on working: its next operation and its end are its own.
    t.type("h");
    ASSERT_TRUE(t.wait_until([&] { return !menu_up(t); })) << t.screen_text();
    t.type(qdtest::xterm::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return menu_up(t); })) << t.screen_text();
    t.type("e");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);

    qdtest::Ran r = admin({"label", "C:\\QD", "c:\\texte\\", "Neu"});
    EXPECT_EQ(r.exit_code, 0) << r.error;
    EXPECT_TRUE(labelled());
}

TEST_P(QdadminBesideQdutil, TakeOverEndsTheUtilityAtItsNextOperation) {
    Terminal t;
    start_menu(t);
    qdtest::Ran r = admin({"label", "--take-over", "C:\\QD", "c:\\texte\\", "Neu"});
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_TRUE(labelled());
    // As after a second workstation's start: the next menu key ends it.
    t.type("h");
    std::string seen;
    t.wait_until([&] {
        seen += t.row_text(0) + "\n";
        return t.exited();
    }, 10000);
    EXPECT_NE(seen.find("arbeiten mit ViVIDAV bereits auf einem anderen"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Ich beende diesen Aufruf von ViVIDAV."), std::string::npos) << seen;
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

TEST_P(QdadminBesideQdutil, AKilledUtilityLeavesNoSignOfLife) {
    Terminal t;
    start_menu(t);
    t.send_signal(SIGKILL);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_signal(), SIGKILL);
    // Its record is left over (code 5000); only the question of a record a
    // run left behind remains, which network mode asks and --yes answers.
    const size_t slot = GetParam() ? 1 : 0;
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx").substr(slot * 4, 2), std::string("\x88\x13", 2));
    qdtest::Ran r = admin({"label", "--yes", "C:\\QD", "c:\\texte\\", "Neu"});
    EXPECT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.error.find("running"), std::string::npos) << r.error;
    EXPECT_TRUE(labelled());
}

INSTANTIATE_TEST_SUITE_P(Modes, QdadminBesideQdutil, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "SinglePc"; });

}  // namespace
