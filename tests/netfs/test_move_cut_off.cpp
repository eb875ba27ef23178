// Menu M's move of an index list on workstation 2, cut off by the network in
// the middle of its copies: qdutil shows the drive prompt of a critical
// error (not "access denied"), gives up at Esc, and loses nothing: every
// file of the list is whole in the old directory or the new one; the next
// run with the same paths, once the network is back, completes the move.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "harness.h"
#include "list_move_files.h"
#include "qdutil_installation.h"
#include "tools/run_program.h"
#include "workstations.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;
using Files = qdtest::ListFiles;
using qdtest::rewritten_by_the_move;
constexpr auto files_in = qdtest::list_files_in;

constexpr const char* kGoOn = "Möchten Sie fortfahren? (j/n)";

bool main_menu_shown(const Terminal& t) { return t.text_at(7, 25) == "L  Liste der indizierten Dateien"; }
bool move_menu_shown(const Terminal& t) { return t.text_at(7, 25).rfind("M  Indexliste in ein anderes", 0) == 0; }

// qdutil on `root` (C:), `more` in its environment, started on `start_on`,
// taken through M, M and the two directories; false when it ended or
// stopped showing the screens before.
bool begin_move(Terminal& t, const Installation& inst, const std::string& root, const std::string& start_on,
                std::vector<std::pair<std::string, std::string>> more = {}, bool take_over = false) {
    Launch l = inst.qdutil({start_on});
    l.env = {{"QDPC_DRIVES", "C=" + root}, {"QDPC_VIRTUAL_CLOCK", "1"}};
    l.env.insert(l.env.end(), more.begin(), more.end());
    l.directory = root;
    if (!t.start(l)) return false;
    auto step = [&](const std::function<bool()>& shown, std::string_view keys) {
        if (!t.wait_until([&] { return t.exited() || shown(); }, 20000) || t.exited()) return false;
        t.type(keys);
        return true;
    };
    // This user's record, which another workstation's run left: taken over.
    if (take_over && !step([&] { return t.contains(kGoOn); }, "j")) return false;
    return step([&] { return main_menu_shown(t); }, "M") && step([&] { return move_menu_shown(t); }, "M") &&
           step([&] { return t.contains("Von Verzeichnis:"); }, "c:\\qd\r") &&
           step([&] { return t.contains("Nach Verzeichnis:"); }, "c:\\neu\r");
}
bool finish_move(Terminal& t) {
    if (!t.wait_until([&] { return t.exited() || move_menu_shown(t); }, 30000) || t.exited()) return false;
    t.type("E");
    if (!t.wait_until([&] { return t.exited() || main_menu_shown(t); }, 20000) || t.exited()) return false;
    t.type("E");
    return t.wait_exit(20000) && t.exit_code() == 0;
}

// The one child of this thread (the program the terminal runs) is stopped.
bool child_stopped() {
    std::ifstream kids("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/children");
    int pid = 0;
    if (!(kids >> pid)) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// The file operation of a qdutil run with the move at which the new
// directory holds some of the list's files but not all: found by killing the
// run there, on a copy of the installation on the local disk (the count of
// operations is the program's, not the file system's).
uint32_t middle_of_the_copies(const Installation& inst, const Files& before) {
    char tmpl[] = "/tmp/qdmove-XXXXXX";
    if (!::mkdtemp(tmpl)) return 0;
    const fs::path local = tmpl;
    // The whole copies in the new directory after a run killed at file
    // operation n (all of them when the run got through before n).
    auto whole_at = [&](uint32_t n) {
        fs::remove_all(local);
        fs::copy(inst.root.path(), local, fs::copy_options::recursive);
        {
            Terminal t;
            if (begin_move(t, inst, local.string(), "C:\\QD", {{"QDPC_KILL_AT_FILE_OP", std::to_string(n)}}))
                finish_move(t);
        }
        Files dst = files_in(local / "neu");
        size_t whole = 0;
        for (auto& [name, bytes] : before)
            if (!rewritten_by_the_move(name) && dst.count(name) && dst[name] == bytes) ++whole;
        return whole;
    };
    // A kill later in the run leaves at least as many whole copies: the
    // first operation after which two are whole, found by halving.
    uint32_t low = 1, high = 400;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (whole_at(mid) >= 2) high = mid;
        else low = mid + 1;
    }
    const size_t whole = whole_at(low);
    fs::remove_all(local);
    return whole >= 2 && whole + 2 < before.size() ? low : 0;
}

class MoveCutOff : public ::testing::Test {
protected:
    void SetUp() override { QD_REQUIRE_WORKSTATIONS(w); }
    // A test that failed half-way leaves no workstation cut off.
    void TearDown() override {
        if (w.present()) w.control("mend ws2 2>/dev/null");
    }
    qdtest::Workstations w;
};

TEST_F(MoveCutOff, CutOffInTheMiddleOfAMoveItLosesNothingAndTheNextRunCompletesIt) {
    Installation demo(qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n"},
                                           {"notiz.txt", "Termine im Januar und Februar.\r\n"}}));
    ASSERT_TRUE(demo.set_up_ok());
    const Files before = files_in(demo.dir);
    const uint32_t at = middle_of_the_copies(demo, before);
    ASSERT_NE(at, 0u) << "no file operation in the middle of the move's copies";
    const std::string ws2 = w.on(1, demo.root.path()).string();
    {
        Terminal t;
        ASSERT_TRUE(begin_move(t, demo, ws2, "C:\\QD", {{"QDPC_STOP_AT_FILE_OP", std::to_string(at)}}))
            << t.screen_text();
        ASSERT_TRUE(t.wait_until([] { return child_stopped(); }, 30000)) << t.screen_text();
        ASSERT_TRUE(w.control("cut ws2"));
        t.send_signal(SIGCONT);
        ASSERT_TRUE(t.wait_for_text("Laufwerksfehler", 60000)) << t.screen_text();
        EXPECT_FALSE(t.contains("Zugriff verweigert")) << t.screen_text();
        t.type(qdtest::xterm::kEsc);
        // Given up: whatever the run says next, the workstation is left.
        t.wait_until([&] { return t.exited(); }, 5000);
    }
    ASSERT_TRUE(w.control("mend ws2"));
    // Workstation 2 answers again once its client is connected anew.
    std::error_code ec;
    for (int i = 0; i < 300 && !fs::exists(fs::path(ws2) / "QD", ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(fs::exists(fs::path(ws2) / "QD", ec)) << "workstation 2 did not answer again";
    // Nothing lost: every file of the list whole in one of the two places.
    Files src = files_in(demo.dir), dst = files_in(demo.root.path() / "neu");
    for (auto& [name, bytes] : before)
        if (!rewritten_by_the_move(name)) {
            EXPECT_TRUE(src[name] == bytes || dst[name] == bytes) << name;
        }
    // The next run with the same paths, on the workstation that was cut off, completes it.
    {
        Terminal again;
        const std::string start_on = fs::exists(demo.dir / "qd6.qdx") ? "C:\\QD" : "C:\\NEU";
        ASSERT_TRUE(begin_move(again, demo, ws2, start_on)) << again.screen_text();
        ASSERT_TRUE(finish_move(again)) << again.screen_text();
    }
    qdtest::expect_moved_whole(before, demo.root.path() / "neu");
    std::printf("cut off at file operation %u of the move's run\n", at);
}

// What the other workstation sees while workstation 2's move of the list,
// in network mode, is stopped in the middle of its copies and then cut off,
// the same administrator at both. The move takes no lock of the list; the
// activity record of the run on workstation 2 keeps the other out: qdadmin
// there refuses beside the running qdutil, its sign of life seen through
// the server, until the server lets the cut-off client's locks go; then the
// record is one a stopped run left, which the user may take over. Meanwhile
// the list is whole in the old directory, and the new one is no list (its
// state file is copied last); qdcheck names the stopped move. qdutil on
// workstation 1, the record taken over, gives the same move again and
// completes it while workstation 2 is still cut off: the list is whole in the
// new place, qdcheck finds it sound, and the cut-off run, its network back,
// changes nothing more.
TEST_F(MoveCutOff, TheOtherWorkstationMeanwhileFindsTheListWholeInOnePlaceAndCompletesTheMove) {
    Installation demo(qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n"},
                                           {"notiz.txt", "Termine im Januar und Februar.\r\n"}},
                                          true));
    ASSERT_TRUE(demo.set_up_ok());
    const Files before = files_in(demo.dir);
    const uint32_t at = middle_of_the_copies(demo, before);
    ASSERT_NE(at, 0u) << "no file operation in the middle of the move's copies";
    const std::string ws1 = demo.root.str(), ws2 = w.on(1, demo.root.path()).string();
    auto admin = [&](std::vector<std::string> args) {
        args.insert(args.begin(), qdtest::program("qdadmin"));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + ws1, "QDPC_VIRTUAL_CLOCK=1"});
    };
    const std::vector<std::string> remove = {"remove", "--no-wait", "C:\\QD", "brief.txt"};
    auto refused_running = [](const qdtest::Ran& r) {
        return r.exit_code == 1 && r.output.find(" is running on this index list") != std::string::npos;
    };
    auto only_list_in_qd = [&](const char* when) {
        SCOPED_TRACE(when);
        qdtest::Ran old_place = admin({"list", "C:\\QD"}), new_place = admin({"list", "C:\\NEU"});
        EXPECT_EQ(old_place.exit_code, 0) << old_place.output;
        EXPECT_NE(old_place.output.find("BRIEF.TXT"), std::string::npos) << old_place.output;
        EXPECT_EQ(new_place.exit_code, 3) << new_place.output;
        EXPECT_NE(new_place.output.find("no index list"), std::string::npos) << new_place.output;
    };

    Terminal t;
    ASSERT_TRUE(begin_move(t, demo, ws2, "C:\\QD", {{"QDPC_STOP_AT_FILE_OP", std::to_string(at)}}))
        << t.screen_text();
    ASSERT_TRUE(t.wait_until([] { return child_stopped(); }, 30000)) << t.screen_text();
    const std::string reg = qdtest::read_file(demo.dir / "qd3.qdx");
    {
        SCOPED_TRACE("workstation 2 stopped in its copies, connected");
        qdtest::Ran r = admin(remove);
        EXPECT_TRUE(refused_running(r)) << r.output;
        only_list_in_qd("while the copies are stopped");
    }
    ASSERT_TRUE(w.control("cut ws2"));
    const auto cut = std::chrono::steady_clock::now();
    t.send_signal(SIGCONT);
    ASSERT_TRUE(t.wait_for_text("Laufwerksfehler", 60000)) << t.screen_text();
    t.type(qdtest::xterm::kEsc);

    // The server lets the cut-off client's locks go: then the record is left over.
    qdtest::Ran r;
    for (;;) {
        r = admin(remove);
        if (!refused_running(r) || std::chrono::steady_clock::now() - cut > std::chrono::seconds(90)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - cut).count();
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find(" is there without a sign of life"), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(demo.dir / "qd3.qdx"), reg) << "refused, and nothing changed";
    only_list_in_qd("workstation 2 cut off");
    qdtest::Ran check = qdtest::run_program({qdtest::program("qdcheck"), "C:\\QD"}, {"QDPC_DRIVES=C=" + ws1});
    EXPECT_NE(check.exit_code, 0) << check.output;
    EXPECT_NE(check.output.find("a move of the index list to C:\\NEU\\ was stopped while it copied the files"),
              std::string::npos) << check.output;

    // Workstation 1 takes the record over and gives the same move again.
    {
        Terminal again;
        ASSERT_TRUE(begin_move(again, demo, ws1, "C:\\QD", {}, true)) << again.screen_text();
        ASSERT_TRUE(finish_move(again)) << again.screen_text();
    }
    qdtest::expect_moved_whole(before, demo.root.path() / "neu");
    check = qdtest::run_program({qdtest::program("qdcheck"), "C:\\NEU"}, {"QDPC_DRIVES=C=" + ws1});
    EXPECT_EQ(check.exit_code, 0) << check.output;

    // Workstation 2's network back: its run, whatever it says next, changes nothing more.
    ASSERT_TRUE(w.control("mend ws2"));
    for (int i = 0; i < 20 && !t.exited(); ++i) {
        t.type("E");
        t.wait_until([&] { return t.exited(); }, 1000);
    }
    qdtest::expect_moved_whole(before, demo.root.path() / "neu");
    EXPECT_TRUE(files_in(demo.dir).empty()) << "the old directory keeps no file of the list";
    std::printf("the cut-off workstation's sign of life was seen for %.1f s after the cut\n", waited);
}

}  // namespace
