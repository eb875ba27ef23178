// qdutil's start on an index list that is missing or damaged: the console
// line that says why, the exit code, and a start that never waits for a key
// when there is no terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_console_run.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"

namespace {

using qdtest::Installation;

using Outcome = qdtest::ConsoleOutcome;

Outcome run_qdutil(const Installation& inst, const char* clock = "1") { return qdtest::run_qdutil_on_console(inst, clock); }

const std::string kSearching = "Suche nach der Indexliste auf .... c:\\qd\\\n";

TEST(QdutilStartup, RefusedIndexLists) {
    struct Case {
        const char* name;
        std::function<void(Installation&)> damage;
        const char* clock;
        int exit_code;
        std::string out;
    } cases[] = {
        {"no index list in the directory", [](Installation& i) { std::filesystem::remove(i.dir / "qd6.qdx"); }, "1", 0,
         kSearching + "Indexliste nicht zu finden. \n"},
        // Met by the users-list recovery of the user identification, which
        // comes first and works on the path as given.
        {"no state file", [](Installation& i) { std::filesystem::remove(i.dir / "qd7a.qdx"); }, "1", 1,
         "\nIndexliste kann nicht gefunden werden. \nIndexliste heißt jetzt: C:\\QD\\\n\n"},
        {"state z, refused without waiting",
         [](Installation& i) {
             std::filesystem::rename(i.dir / "qd7a.qdx", i.dir / "qd7z.qdx");
         },
         "0", 0, kSearching + "RuRozud gestoppt. RuRozud mit anderem Pfadnamen erneut starten.  \n"},
        {"release 1",
         [](Installation& i) {
             i.set_word(qd::store::Cw::rel_no, 1);
             i.write_record();
         },
         "1", 0, kSearching + "Indexliste ist defekt. Falsche Version. Bitte neu installieren.  \n"},
        {"513 screen text lines",
         [](Installation& i) {
             std::string text;
             for (int n = 1; n <= 513; n++) text += "Zeile " + std::to_string(n) + "\r\n";
             qdtest::write_file(i.dir / "qd5.qdx", text);
         },
         "1", 1, kSearching + "Programm Abbruch. 513 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        c.damage(inst);
        Outcome o = run_qdutil(inst, c.clock);
        EXPECT_EQ(o.exit_code, c.exit_code);
        EXPECT_EQ(o.out, c.out);
    }
}

// A start that fails in console mode leaves its message on the terminal.
TEST(QdutilStartup, ConsoleMessageStaysOnTheTerminal) {
    Installation inst;
    std::filesystem::remove(inst.dir / "qd6.qdx");
    qdtest::Terminal t;
    ASSERT_TRUE(t.start(inst.qdutil()));
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_FALSE(t.alternate_screen());
    EXPECT_TRUE(t.contains("Suche nach der Indexliste auf .... c:\\qd\\")) << t.screen_text();
    EXPECT_TRUE(t.contains("Indexliste nicht zu finden.")) << t.screen_text();
    EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
}

// A terminal profile that cannot be used is reported; the start goes on with
// the PC display and its keys, and the report is on the terminal afterwards.
TEST(QdutilStartup, UnusableProfileFallsBackToThePcDisplay) {
    struct Case {
        const char* name;
        bool lock;                 // held open deny-all by another process
        std::string bytes;         // otherwise the file's bytes
    } cases[] = {
        {"too short to parse", false, "\x1b[A\r\x1b[B\r"},
        {"locked by another program", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst("vt100");
        dos::Handle held = 0;
        if (c.lock) {
            dos::Settings s;
            s.drives = {{'C', inst.root.str()}};
            dos::configure(s);
            ASSERT_EQ(dos::open_file("C:\\QD\\QD6.QDX", dos::kRead | dos::kDenyAll, held), 0);
        } else {
            qdtest::write_file(inst.dir / "qd6.qdx", c.bytes);
        }
        qdtest::Terminal t;
        ASSERT_TRUE(t.start(inst.qdutil()));
        ASSERT_TRUE(t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):")) << t.screen_text();
        EXPECT_TRUE(t.alternate_screen());   // the PC display, not the VT100 profile's terminal mode
        t.type(qdtest::xterm::kF10);         // the PC keyboard's F10
        ASSERT_TRUE(t.wait_exit()) << t.screen_text();
        EXPECT_EQ(t.exit_code(), 0);
        EXPECT_TRUE(t.contains("Datei nicht zu finden oder defekt. qd6.qdx")) << t.screen_text();
        if (c.lock) dos::close_file(held);
    }
}

}  // namespace
