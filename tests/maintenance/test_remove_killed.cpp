// qdutil in a pseudo-terminal removes three files and is killed (SIGKILL,
// by the machine's file-operation counter) before each changing file
// operation in turn; the next start must leave exactly those three files
// removed, the count grown by three, no removal list and the letter a -
// also when that next start is itself killed somewhere.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_installation.h"
#include "testkit/removal_state.h"
#include "tools/check.h"

namespace {

namespace fs = std::filesystem;
using qd::store::Cw;
using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;

constexpr int kFiles = 10;
const std::vector<int> kChosen = {1, 3, 5};   // positions 1, 3 and 5 are files 1, 3 and 5
constexpr uint16_t kRemovedBefore = 5;

// Line n of the kit's screen texts, as the terminal shows it.
std::string kit_line(int n) {
    std::string text = Installation::kit("qd5.qdx");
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

using State = qdtest::RemovalState;

State read_state(const fs::path& dir) { return qdtest::read_removal_state(dir); }

// Killed before the switch to y: a list (and count) may be left with the
// letter a; the next removal simply writes them anew.
bool unchanged(const State& s) {
    for (bool m : s.marked)
        if (m) return false;
    return s.files_removed == kRemovedBefore && s.letter == "a" && s.marked.size() == kFiles;
}

bool removed(const State& s) {
    if (s.marked.size() != kFiles) return false;
    for (int k = 1; k <= kFiles; ++k) {
        bool chosen = std::find(kChosen.begin(), kChosen.end(), k) != kChosen.end();
        if (s.marked[k - 1] != chosen) return false;
    }
    return s.files_removed == kRemovedBefore + kChosen.size() && s.letter == "a" && !s.list && !s.count;
}

using qdtest::describe;

class RemovalKilled : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reg;
        for (int k = 1; k <= kFiles; ++k) {
            std::string name = "DOC" + std::to_string(k) + ".TXT";
            std::string r(21, '\0');
            r[0] = static_cast<char>(name.size());
            name.copy(&r[1], name.size());
            reg += r;   // directory 0: the one entry of the directory table
        }
        qdtest::write_file(inst.dir / "qd3.qdx", reg);
        qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x09" "c:\\texte\\" "\x04" "Text", 15));
        inst.set_word(Cw::fil_exist, kFiles);
        inst.set_word(Cw::files_removed, kRemovedBefore);
        inst.write_record();
        menu_item = kit_line(87);
        grid_hint = kit_line(91);
        question = kit_line(10);
        ASSERT_FALSE(menu_item.empty());
    }

    Launch launch(uint32_t kill_at) const {
        Launch l = inst.qdutil();
        if (kill_at) l.env.push_back({"QDPC_KILL_AT_FILE_OP", std::to_string(kill_at)});
        return l;
    }

    bool until(Terminal& t, const std::string& text) {
        return t.wait_until([&] { return t.contains(text) || t.exited(); }, 10000) && !t.exited();
    }

    // One run: with `remove` it chooses the files and confirms, then leaves
    // the menu. True when the run was killed.
    bool run(uint32_t kill_at, bool remove) {
        Terminal t;
        EXPECT_TRUE(t.start(launch(kill_at)));
        if (!until(t, menu_item)) return finish(t);
        if (remove) {
            t.type("R");
            if (!until(t, grid_hint)) return finish(t);
            std::string keys;
            for (int p = 1; p <= kFiles; ++p) keys += std::string(std::find(kChosen.begin(), kChosen.end(), p) != kChosen.end() ? "\r" : "") + "6";
            t.type(keys + "R");
            if (!until(t, question)) return finish(t);
            t.type("j");
            if (!t.wait_until([&] { return t.exited() || (t.contains(menu_item) && !t.contains(question)); }, 10000))
                ADD_FAILURE() << "no menu after the removal\n" << t.screen_text();
        }
        if (!t.exited()) t.type("E");
        return finish(t);
    }

    bool finish(Terminal& t) {
        EXPECT_TRUE(t.wait_exit(10000)) << t.screen_text();
        if (t.exit_signal() == SIGKILL) return true;
        EXPECT_EQ(t.exit_code(), 0) << t.screen_text();
        return false;
    }

    void snapshot(const fs::path& to) {
        fs::remove_all(to);
        fs::copy(inst.dir, to, fs::copy_options::recursive);
    }
    void restore(const fs::path& from) {
        fs::remove_all(inst.dir);
        fs::copy(from, inst.dir, fs::copy_options::recursive);
    }

    Installation inst{"vt100"};
    std::string menu_item, grid_hint, question;
};

TEST_F(RemovalKilled, EveryKillIsCompletedByTheNextStart) {
    qdtest::TempDir saved;
    fs::path start = saved.path() / "start", killed = saved.path() / "killed";
    snapshot(start);
    int in_window = 0, second_kills = 0;
    uint32_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        restore(start);
        if (!run(n, true)) break;   // the removal ran to its end before operation n
        State at_kill = read_state(inst.dir);
        bool begun = at_kill.letter == "y" || at_kill.letter == "v";
        if (begun) ++in_window;
        snapshot(killed);
        // A second kill during the completion, at each of its operations in turn.
        for (uint32_t m = 1; begun && m < 100; ++m) {
            SCOPED_TRACE("completion killed at file operation " + std::to_string(m));
            restore(killed);
            if (!run(m, false)) break;
            ++second_kills;
            EXPECT_FALSE(run(0, false));
            State after = read_state(inst.dir);
            EXPECT_TRUE(removed(after)) << describe(after);
        }
        restore(killed);
        EXPECT_FALSE(run(0, false));
        State after = read_state(inst.dir);
        if (begun) EXPECT_TRUE(removed(after)) << describe(after);
        else EXPECT_TRUE(unchanged(after) || removed(after)) << describe(after);
    }
    State done = read_state(inst.dir);
    EXPECT_TRUE(removed(done)) << describe(done);
    // What the last recovery left is a sound index list.
    dos::Settings machine;
    machine.drives = {{'C', inst.root.str()}};
    dos::configure(machine);
    qd::tools::CheckReport check = qd::tools::check_index_list("C:\\QD");
    EXPECT_EQ(check.exit_code(), 0) << qd::tools::plain_report(check);
    // y after the switch, every mark, the record, v, the deletes: all were hit.
    EXPECT_GE(in_window, 10);
    EXPECT_GT(second_kills, 0);
    std::printf("kill points: %u, inside the removal: %d, second kills: %d\n", n - 1, in_window, second_kills);
}

}  // namespace
