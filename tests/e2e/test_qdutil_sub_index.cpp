// qdutil in a pseudo-terminal on the demo installation: G makes a sub index
// list that qdutil then starts on; D deletes it again; D on the program
// directory's list moves the programs into another registered list, from
// which qdutil starts and whose batch files every listed list follows; the
// delete and the move are one line each of the system log.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "harness.h"
#include "platform/host_login.h"
#include "qdutil_installation.h"
#include "testkit/system_log.h"
#include "testkit/temp_dir.h"

namespace {

using qdtest::Installation;
using qdtest::Terminal;
namespace fsys = std::filesystem;

// Both the menu entry and the prompt must be on the screen, so a menu still being drawn does not
// count. session takes an empty step text to mean this check.
bool main_menu_shown(const Terminal& t) {
    return t.contains("L  Liste der indizierten Dateien") && t.contains("Ihre Wahl (H = Hilfe, E = Ende):");
}

// qdutil on `path`: each step waits for its screen and types its keys;
// afterwards E leaves the menu. False when a screen did not come. `log`,
// when given, is the socket its system log goes to.
bool session(const Installation& demo, const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& steps, Terminal& t,
             const qdtest::SystemLog* log = nullptr) {
    qdtest::Launch launch = demo.qdutil({path});
    if (log != nullptr) launch.env.emplace_back("QDPC_SYSTEM_LOG", log->path());
    if (!t.start(launch)) return false;
    for (const auto& [shown, keys] : steps) {
        bool ok = t.wait_until([&] { return t.exited() || (shown.empty() ? main_menu_shown(t) : t.contains(shown)); });
        if (!ok || t.exited()) return false;
        t.type(keys);
    }
    if (!t.wait_until([&] { return t.exited() || main_menu_shown(t); }) || t.exited()) return false;
    t.type("E");
    return t.wait_exit() && t.exit_code() == 0;
}

// Reads the file anew at each call, from the directory the programs start in. After the move the
// register has to be read from c:\zwei instead.
std::string register_text(const Installation& demo) { return qdtest::read_file(demo.dir / "qd8.qdx"); }

// The final E only leaves the result screen for the main menu; session types a second E to end the
// program.
std::vector<std::pair<std::string, std::string>> make_sub(const std::string& d) {
    return {{"", "G"}, {"Verzeichnis der neuen Indexliste:", d + "\r"}, {"ist angelegt.", "E"}};
}

TEST(QdutilSubIndex, MakeStartDeleteAndMoveThePrograms) {
    Installation demo(qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren, vielen Dank.\r\n"}}));
    ASSERT_TRUE(demo.set_up_ok());
    {
        Terminal t;
        ASSERT_TRUE(session(demo, "C:\\QD", make_sub("c:\\unter"), t)) << t.screen_text();
    }
    EXPECT_NE(register_text(demo).find("c:\\unter\\\r\n"), std::string::npos);
    {
        Terminal t;
        ASSERT_TRUE(session(demo, "C:\\UNTER", {}, t)) << t.screen_text();
    }
    // The delete is one line of the system log, as each change of the menu.
    const std::string who = " login=" + dos::host_login() + " user=\"default operator\"";
    {
        Terminal t;
        qdtest::SystemLog log;
        ASSERT_TRUE(session(demo, "C:\\QD", {{"", "D"}, {"Zu löschende Indexliste:", "c:\\unter\r"},
                                            {"Sind Sie sicher", "j"}}, t, &log))
            << t.screen_text();
        std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3),
                  "delete-list list=c:\\unter\\ host=" + (demo.root.path() / "unter").string() + who + " result=done");
    }
    EXPECT_EQ(register_text(demo).find("unter"), std::string::npos);
    EXPECT_FALSE(fsys::exists(demo.root.path() / "unter"));

    {
        Terminal t;
        ASSERT_TRUE(session(demo, "C:\\QD", make_sub("c:\\zwei"), t)) << t.screen_text();
        Terminal u;
        ASSERT_TRUE(session(demo, "C:\\QD", make_sub("c:\\drei"), u)) << u.screen_text();
    }
    qdtest::SystemLog moved;
    {
        Terminal t;
        qdtest::Launch launch = demo.qdutil();
        launch.env.emplace_back("QDPC_SYSTEM_LOG", moved.path());
        ASSERT_TRUE(t.start(launch));
        ASSERT_TRUE(t.wait_until([&] { return main_menu_shown(t); })) << t.screen_text();
        t.type("D");
        ASSERT_TRUE(t.wait_for_text("Zu löschende Indexliste:")) << t.screen_text();
        t.type("c:\\qd\r");
        ASSERT_TRUE(t.wait_for_text("In welche eingetragene Indexliste")) << t.screen_text();
        t.type("c:\\zwei\r");
        ASSERT_TRUE(t.wait_for_text("Sind Sie sicher")) << t.screen_text();
        t.type("j");
        // A fresh installation has every program file, and no access code:
        // nothing is reported, no key is asked for.
        ASSERT_TRUE(t.wait_until([&] {
            return t.contains("Taste um fortzufahren") || t.contains("enthält jetzt die Programme.");
        })) << t.screen_text();
        ASSERT_TRUE(t.contains("Die Indexliste c:\\zwei enthält jetzt die Programme.")) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_until([&] { return main_menu_shown(t); })) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 0);
    }
    // Told as the list it was asked on, which it deleted.
    std::vector<std::string> lines = moved.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3),
              "move-programs list=c:\\qd\\ host=" + demo.dir.string() + who +
                  " from=c:\\qd\\ to=c:\\zwei\\ result=done");
    fsys::path zwei = demo.root.path() / "zwei", drei = demo.root.path() / "drei";
    EXPECT_FALSE(fsys::exists(demo.dir / "qd1.qdx"));
    EXPECT_FALSE(fsys::exists(demo.dir / "qds.bat"));
    std::string reg = qdtest::read_file(zwei / "qd8.qdx");
    EXPECT_EQ(reg.find("c:\\qd\\"), std::string::npos) << reg;
    EXPECT_NE(reg.find("c:\\zwei\\\r\n"), std::string::npos) << reg;
    EXPECT_NE(reg.find("c:\\drei\\\r\n"), std::string::npos) << reg;
    EXPECT_EQ(qdtest::read_file(zwei / "qds.bat"), "qdsearch c:\\zwei\\ c:\\zwei\\\r\n");
    EXPECT_EQ(qdtest::read_file(drei / "qds.bat"), "c:\r\ncd c:\\zwei\r\nqdsearch c:\\drei\\ c:\\zwei\\\r\nc:\r\ncd c:\\drei");
    EXPECT_TRUE(fsys::exists(zwei / "qd13.qdx"));
    EXPECT_TRUE(fsys::exists(zwei / "qds1.qdx"));
    for (const char* f : {"qdthes.qdx", "qdthesh.qdx"}) EXPECT_TRUE(fsys::exists(zwei / f)) << f;
    EXPECT_FALSE(fsys::exists(zwei / "qdcode.qdx"));
    {
        Terminal t;
        ASSERT_TRUE(session(demo, "C:\\ZWEI", {}, t)) << t.screen_text();
        Terminal u;
        ASSERT_TRUE(session(demo, "C:\\DREI", {}, u)) << u.screen_text();
    }
}

}  // namespace
