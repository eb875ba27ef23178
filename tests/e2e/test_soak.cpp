// Soak: qdutil processes (three, or QD_SOAK_PROCESSES) on one demo
// installation in network mode, all as the administrator's host login, for
// a bounded time (QD_SOAK_SECONDS, default 10); each is started again when it
// ends, answers the question about a record left by a killed run, runs the
// list, removals of one file and leaving, and is killed at random moments:
// right after confirming a removal and, through the kill-test setting, at
// random file operations inside one. At the end one clean start completes
// what is left, qdcheck finds the index list sound, and files_removed equals
// the number of removal marks in the register. With QD_WORKSTATIONS (the
// network-file-system tier) the processes run on the workstations in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_installation.h"
#include "store/control_record.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Launch;
using qdtest::Terminal;

std::string kit_line(const fs::path& dir, int n) {
    std::string text = qdtest::read_file(dir / "qd5.qdx");
    size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    std::string line = at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    return dos::cp437_to_utf8(line);
}

// The question a start asks when the user's activity record is still taken.
const char* const kGoOn = "Möchten Sie fortfahren? (j/n)";

std::string state_letter(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() == 8 && n.rfind("qd7", 0) == 0) return n.substr(3, 1);
    }
    return "";
}

// In network mode the activity file keeps a second run of the same user
// out; on a single PC nothing does, and only the sharing waits and the state
// letter keep the runs apart.
void soak(bool network) {
    qdtest::Installation inst(qdtest::SetUp::demo("", network));
    ASSERT_TRUE(inst.set_up_ok());
    const qdtest::TempDir& root = inst.root;
    const fs::path dir = inst.dir;
    const std::string menu_item = kit_line(dir, 87), grid_hint = kit_line(dir, 91);
    ASSERT_FALSE(menu_item.empty());
    ASSERT_FALSE(grid_hint.empty());

    std::mt19937 random(20240611);
    // One start in three dies at a random changing file operation of its
    // own, so kills also land inside a removal and in its completion at start.
    // With QD_WORKSTATIONS (the mounts of one network volume, ':' between
    // them, the temporary directory on the first) each process runs on a
    // workstation of its own, in turn.
    std::vector<std::string> mounts;
    if (const char* w = std::getenv("QD_WORKSTATIONS"))
        for (std::string list = w; !list.empty();) {
            size_t end = list.find(':');
            mounts.push_back(list.substr(0, end));
            list = end == std::string::npos ? "" : list.substr(end + 1);
        }
    auto launch = [&](bool may_die, size_t workstation = 0) {
        Launch l = inst.qdutil();
        if (mounts.size() > 1 && root.str().rfind(mounts[0], 0) == 0) {
            const std::string here = mounts[workstation % mounts.size()] + root.str().substr(mounts[0].size());
            l.env = {{"QDPC_DRIVES", "C=" + here}, {"QDPC_VIRTUAL_CLOCK", "1"}};
            l.directory = here;
        }
        if (may_die && random() % 3 == 0) l.env.push_back({"QDPC_KILL_AT_FILE_OP", std::to_string(1 + random() % 40)});
        return l;
    };
    const char* s = std::getenv("QD_SOAK_SECONDS");
    const int seconds = s && std::atoi(s) > 0 ? std::atoi(s) : 10;
    struct Slot {
        std::unique_ptr<Terminal> t;
        int idle_steps = 0;
        bool killed = false;   // by the test, not by its own kill setting
    };
    const char* p = std::getenv("QD_SOAK_PROCESSES");
    const int processes = p && std::atoi(p) > 0 && std::atoi(p) <= 8 ? std::atoi(p) : 3;
    std::vector<Slot> slots(static_cast<size_t>(processes));
    int starts = 0, operations = 0, kills = 0, self_kills = 0, recoveries = 0, removals = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (size_t k = 0; k < slots.size(); ++k) {
            Slot& slot = slots[k];
            if (!slot.t || slot.t->exited()) {
                if (slot.t && slot.t->exit_signal() == SIGKILL && !slot.killed) ++self_kills;
                std::string letter = state_letter(dir);
                if (letter == "y" || letter == "v") ++recoveries;
                slot.t = std::make_unique<Terminal>();
                ASSERT_TRUE(slot.t->start(launch(true, k)));
                slot.idle_steps = 0;
                slot.killed = false;
                ++starts;
                continue;
            }
            Terminal& t = *slot.t;
            if (!t.wait_until([&] { return t.contains(menu_item) || t.exited(); }, 100) || t.exited()) {
                // A record left by a killed run: go on in its place.
                if (t.contains(kGoOn)) {
                    t.type("j");
                    continue;
                }
                // Waiting, busy or on a screen the keys did not leave: nudge, then give up on it.
                if (++slot.idle_steps == 30) t.type("\x1b");
                if (slot.idle_steps > 60) {
                    t.send_signal(SIGKILL);
                    t.wait_exit();
                    slot.killed = true;
                    ++kills;
                }
                continue;
            }
            slot.idle_steps = 0;
            ++operations;
            int pick = static_cast<int>(random() % 10);
            if (pick <= 1) {
                t.send_signal(SIGKILL);
                t.wait_exit();
                slot.killed = true;
                ++kills;
            } else if (pick <= 3) {
                t.type("L");
                t.wait_until([&] { return !t.contains(menu_item) || t.exited(); }, 2000);
                t.type("\x1b");
            } else if (pick <= 8) {
                // Remove the first file shown; one in three of these is killed at once after confirming.
                t.type("R");
                if (!t.wait_until([&] { return t.contains(grid_hint) || t.exited(); }, 3000)) continue;
                t.type("\rRj");
                ++removals;
                if (random() % 3 == 0) {
                    t.send_signal(SIGKILL);
                    t.wait_exit();
                    slot.killed = true;
                    ++kills;
                }
            } else {
                t.type("E");
                t.wait_exit(3000);
            }
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (Slot& slot : slots)
        if (slot.t && !slot.t->exited()) {
            slot.t->send_signal(SIGKILL);
            slot.t->wait_exit();
            ++kills;
        }

    // One clean start completes whatever a kill left.
    std::string letter = state_letter(dir);
    if (letter == "y" || letter == "v") ++recoveries;
    {
        Terminal t;
        ASSERT_TRUE(t.start(launch(false)));
        ASSERT_TRUE(t.wait_until([&] { return t.contains(menu_item) || t.contains(kGoOn); }, 20000)) << t.screen_text();
        if (t.contains(kGoOn)) t.type("j");
        ASSERT_TRUE(t.wait_for_text(menu_item, 20000)) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit(10000));
        EXPECT_EQ(t.exit_code(), 0);
    }
    EXPECT_EQ(state_letter(dir), "a");
    qdtest::Ran check = qdtest::run_program({qdtest::program("qdcheck"), dir.string()},
                                            {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    std::string reg = qdtest::read_file(dir / "qd3.qdx");
    int marks = 0;
    for (size_t at = 0; at + 21 <= reg.size(); at += 21) marks += reg[at] == 0;
    std::string rec = qdtest::read_file(dir / "qd1.qdx");
    size_t w = qd::store::word_offset(qd::store::Cw::files_removed);
    ASSERT_GE(rec.size(), w + 2);
    int files_removed = static_cast<uint8_t>(rec[w]) | (static_cast<uint8_t>(rec[w + 1]) << 8);
    EXPECT_EQ(files_removed, marks);
    char line[400];
    std::snprintf(line, sizeof line, "soak (%s%s): %d s, %d processes, %d starts, %d operations (%d removals), %d kills, %d killed at a file operation, "
                "%d recoveries, "
                "%d marks, findings %d\n",
                network ? "network" : "single PC", mounts.size() > 1 ? ", across workstations" : "", seconds, processes, starts, operations, removals, kills, self_kills, recoveries, marks, check.exit_code == 0 ? 0 : 1);
    std::fputs(line, stdout);
    // The test command lists these figures at its end.
    if (const char* report = std::getenv("QD_SOAK_REPORT"))
        if (std::FILE* f = std::fopen(report, "a")) {
            std::fputs(line, f);
            std::fclose(f);
        }
}

TEST(Soak, ProcessesKilledAtRandomLeaveASoundIndexList) { soak(true); }

// On a single PC nothing keeps a second start out while a run is in its
// removal but the list that run holds open: a start that finds the letter y
// or v waits for it and completes only a removal whose run has gone.
TEST(Soak, OnASinglePcTooTheRemovalCountsHold) { soak(false); }

}  // namespace
