// qdutil in a pseudo-terminal moving the demo installation with menu M: the
// programs' own index list goes to a new directory, and qdutil started there
// shows its menu; killed at each file operation of the move in turn, the
// next run with the same paths completes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "harness.h"
#include "testkit/system_log.h"
#include "list_move_files.h"
#include "qdutil_installation.h"
#include "testkit/temp_dir.h"

namespace {

using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;
namespace fsys = std::filesystem;

bool main_menu_shown(const Terminal& t) {
    return t.text_at(7, 25) == "L  Liste der indizierten Dateien" && t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):";
}
bool move_menu_shown(const Terminal& t) {
    return t.text_at(7, 25).rfind("M  Indexliste in ein anderes", 0) == 0 &&
           t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):";
}

using Files = qdtest::ListFiles;
using qdtest::rewritten_by_the_move;
constexpr auto files_in = qdtest::list_files_in;

// Laid out by qdsetup from two letters of the test's own.
const qdtest::SetUp kTwoLetters =
    qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n"},
                         {"notiz.txt", "Termine im Januar und Februar.\r\n"}});

fsys::path target_of(const Installation& inst) { return inst.root.path() / "neu"; }

// qdutil on `start_on`: M, M, the source and the target, then E twice.
// False when the program ended before (killed at file operation `kill_at`).
// With `system_log`, the system log goes to that socket.
bool move(const Installation& inst, uint32_t kill_at, Terminal& t, const std::string& start_on = "C:\\QD",
          const std::string& system_log = "") {
    Launch l = inst.qdutil({start_on});
    if (kill_at) l.env.emplace_back("QDPC_KILL_AT_FILE_OP", std::to_string(kill_at));
    if (!system_log.empty()) l.env.emplace_back("QDPC_SYSTEM_LOG", system_log);
    if (!t.start(l)) return false;
    auto step = [&](const std::function<bool()>& shown, std::string_view keys) {
        if (!t.wait_until([&] { return t.exited() || shown(); })) return false;
        if (t.exited()) return false;
        t.type(keys);
        return true;
    };
    if (!step([&] { return main_menu_shown(t); }, "M")) return false;
    if (!step([&] { return move_menu_shown(t); }, "M")) return false;
    if (!step([&] { return t.contains("Von Verzeichnis:"); }, "c:\\qd\r")) return false;
    if (!step([&] { return t.contains("Nach Verzeichnis:"); }, "c:\\neu\r")) return false;
    if (!step([&] { return move_menu_shown(t); }, "E")) return false;
    if (!step([&] { return main_menu_shown(t); }, "E")) return false;
    return t.wait_exit(10000) && t.exit_code() == 0;
}

TEST(QdutilMove, TheDemoInstallationMovesAndStartsFromItsNewPlace) {
    Installation demo(kTwoLetters);
    ASSERT_TRUE(demo.set_up_ok());
    Files before = files_in(demo.dir);
    Terminal t;
    qdtest::SystemLog log;
    ASSERT_TRUE(move(demo, 0, t, "C:\\QD", log.path())) << t.screen_text();
    // The move is one line of the system log.
    std::vector<std::string> logged = log.lines(10000);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(" qdutil["), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("]: move-list list=c:\\qd\\ "), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(" from=c:\\qd\\ to=c:\\neu\\ result=done"), std::string::npos) << logged[0];
    // What is left is not the list's: the documents and the word file.
    EXPECT_TRUE(files_in(demo.dir).empty());
    EXPECT_TRUE(fsys::exists(demo.dir / "texte"));
    Files after = files_in(target_of(demo));
    for (auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        if (!rewritten_by_the_move(name)) {
            EXPECT_EQ(after[name], bytes) << name;
        }
    }
    EXPECT_EQ(after["qd8.qdx"].find("c:\\qd\\"), std::string::npos);
    EXPECT_NE(after["qd8.qdx"].find("c:\\neu\\\r\n"), std::string::npos);
    EXPECT_EQ(after["qds.bat"], "QDSEARCH c:\\neu\\ c:\\neu\\\r\n");
    EXPECT_EQ(after["qdu.bat"], "QDUTIL c:\\neu\\");

    // Started in the new directory without a path, it finds the list there.
    Terminal again;
    Launch l = demo.qdutil({});
    l.directory = target_of(demo).string();
    ASSERT_TRUE(again.start(l));
    ASSERT_TRUE(again.wait_until([&] { return main_menu_shown(again); })) << again.screen_text();
    again.type("E");
    ASSERT_TRUE(again.wait_exit());
    EXPECT_EQ(again.exit_code(), 0);
}

TEST(QdutilMove, KilledAtEachFileOperationTheNextRunCompletesIt) {
    Installation pristine(kTwoLetters);
    ASSERT_TRUE(pristine.set_up_ok());
    const Files before = files_in(pristine.dir);
    uint32_t n = 1, kills = 0, halves = 0;
    for (;; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        Installation demo{qdtest::Empty{}};
        fsys::copy(pristine.dir, demo.dir, fsys::copy_options::recursive);
        bool completed = false;
        {
            Terminal t;
            completed = move(demo, n, t);
            if (!completed) {
                ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
                ASSERT_EQ(t.exit_signal(), SIGKILL) << t.screen_text();
            }
        }
        if (completed) break;
        kills++;
        Files src = files_in(demo.dir), dst = files_in(target_of(demo));
        for (auto& [name, bytes] : before)
            if (!rewritten_by_the_move(name)) {
                EXPECT_TRUE(src[name] == bytes || dst[name] == bytes) << name;
            }
        // A target that does not hold every file whole yet is no index
        // list: qdutil started on it stops as on a list without a state file.
        bool half = fsys::exists(target_of(demo));
        for (auto& [name, bytes] : before)
            if (!rewritten_by_the_move(name)) half = half && dst.count(name) && dst[name] == bytes;
        half = fsys::exists(target_of(demo)) && !half;
        if (half) {
            halves++;
            Terminal on_half;
            ASSERT_TRUE(on_half.start(demo.qdutil({"C:\\NEU"})));
            ASSERT_TRUE(on_half.wait_exit(10000)) << on_half.screen_text();
            EXPECT_EQ(on_half.exit_code(), 1) << on_half.screen_text();
            EXPECT_TRUE(on_half.contains("Indexliste kann nicht gefunden werden.")) << on_half.screen_text();
            EXPECT_EQ(files_in(target_of(demo)), dst);
        }
        // A kill during start-up leaves nothing to carry on; the run below
        // is then the whole move. Once the source has lost its terminal
        // profile the utility is started on the target's complete copy.
        // Stopped after its last file operation, the move has nothing left to do.
        bool done = !fsys::exists(demo.dir / "qd6.qdx") && !fsys::exists(demo.dir / "qdmove.qdx");
        if (!done) {
            Terminal again;
            std::string start_on = fsys::exists(demo.dir / "qd6.qdx") ? "C:\\QD" : "C:\\NEU";
            ASSERT_TRUE(move(demo, 0, again, start_on)) << again.screen_text();
        }
        qdtest::expect_moved_whole(before, target_of(demo));
        if (HasFailure()) break;
    }
    std::printf("qdutil killed at each of %u file operations of a run with the move; %u left a half target, "
                "which no start took for an index list\n", kills, halves);
    EXPECT_GT(kills, 20u);
    EXPECT_GT(halves, 5u);
}

}  // namespace
