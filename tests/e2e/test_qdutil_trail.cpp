// The trail of changes from qdutil's menu: a removal of menu R and a label
// of menu A are one line each in the system log (tag qdutil, facility
// user), read back through a syslog socket of the test's own; leaving the
// grid without a removal writes none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "platform/host_login.h"
#include "qdutil_installation.h"
#include "testkit/system_log.h"

namespace {

using qdtest::Installation;
using qdtest::Terminal;
namespace xterm = qdtest::xterm;

bool menu_shown(const Terminal& t) { return t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):"; }

// The demo's qdutil at its menu, its system log going to the test's socket.
class QdutilTrail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo.set_up_ok());
        ASSERT_TRUE(log.ok());
        qdtest::Launch launch = demo.qdutil();
        launch.env.emplace_back("QDPC_SYSTEM_LOG", log.path());
        ASSERT_TRUE(t.start(launch));
        ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    }
    Installation demo{qdtest::SetUp::demo()};
    qdtest::SystemLog log;
    Terminal t;
};

TEST_F(QdutilTrail, MenuRsRemovalAndMenuAsLabelAreOneLineEachOfTheSystemLog) {

    // The grid left without a choice changes nothing and tells nothing.
    t.type("R");
    ASSERT_TRUE(t.wait_for_text("LIESMICH.TXT")) << t.screen_text();
    t.type(xterm::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();

    // The first file chosen, the choice confirmed with a yes character.
    t.type("R");
    ASSERT_TRUE(t.wait_for_text("LIESMICH.TXT")) << t.screen_text();
    t.type(xterm::kEnter);
    t.type("R");
    t.type("j");
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    std::vector<std::string> lines = log.lines(10000);
    ASSERT_EQ(lines.size(), 1u);

    // Menu A: the last directory's new label.
    t.type("A");
    ASSERT_TRUE(t.wait_for_text("Rezepte aus der Kantine")) << t.screen_text();
    t.type("\rNeu\r");
    std::vector<std::string> labelled = log.lines(10000);
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind("<13>", 0), 0u) << line;   // user.notice
    size_t tag = line.find(" qdutil[");
    ASSERT_NE(tag, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find("]: ", tag) + 3),
              "remove list=c:\\qd\\ host=" + demo.dir.string() + " login=" + dos::host_login() +
                  " user=\"default operator\" files=1 names=LIESMICH.TXT result=done");
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0].substr(labelled[0].find("]: ") + 3),
              "label list=c:\\qd\\ host=" + demo.dir.string() + " login=" + dos::host_login() +
                  " user=\"default operator\" directory=c:\\qd\\texte\\rezepte\\ label=Neu result=done");
    EXPECT_EQ(log.lines().size(), 0u);
}

// Menu C: a save of the control record is one line, naming the words the
// screen changed; a screen left without a change tells nothing.
TEST_F(QdutilTrail, MenuCsSaveOfTheControlRecordIsOneLineOfTheSystemLog) {
    auto config_menu_shown = [&] { return t.text_at(7, 25) == "S  Schalter umstellen"; };
    // The colours: the background of normal text up by two, accepted.
    t.type("C");
    ASSERT_TRUE(t.wait_until(config_menu_shown)) << t.screen_text();
    t.type("V");
    ASSERT_TRUE(t.wait_for_text("Normaler Text sieht so aus.")) << t.screen_text();
    t.type(xterm::kRight);
    t.type("++");
    t.type("A");
    ASSERT_TRUE(t.wait_until(config_menu_shown, 15000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    std::vector<std::string> lines = log.lines(10000);
    t.type("E");
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3),
              "configure list=c:\\qd\\ host=" + demo.dir.string() + " login=" + dos::host_login() +
                  " user=\"default operator\" record=qd1.qdx words=color1 result=done");
    EXPECT_EQ(log.lines().size(), 0u);
}

}  // namespace
