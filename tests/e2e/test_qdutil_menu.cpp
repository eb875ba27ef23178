// qdutil in a pseudo-terminal on a demo installation made by qdsetup, with the
// PC display and with a VT100 terminal: the main menu, help from the menu, and
// leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_installation.h"

namespace {

using qdtest::Installation;
using qdtest::Terminal;
namespace xterm = qdtest::xterm;

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool menu_shown(const Terminal& t) {
    return t.text_at(7, 25) == "L  Liste der indizierten Dateien" &&
           t.text_at(14, 25) == "D  Indexliste löschen, Programme verlegen" &&
           t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):";
}

// Line n (1-based) of a kit help page, as the terminal shows it.
std::string help_line(const std::string& page, int n) {
    std::string text = Installation::kit(page);
    size_t pos = 0;
    for (int i = 1; i < n; i++) pos = text.find("\r\n", pos) + 2;
    return trimmed(dos::cp437_to_utf8(text.substr(pos, text.find("\r\n", pos) - pos)));
}

// Rows 5 on show the help page's lines from `first` (to its end, at most 16).
bool page_shown(const Terminal& t, const std::string& page, int first, int lines) {
    for (int i = 0; i < 16; i++) {
        std::string want = first + i <= lines ? help_line(page, first + i) : "";
        if (t.text_at(5 + i, 0) != want) return false;
    }
    return true;
}

bool banner_shown(const Terminal& t) { return t.text_at(20, 37) == "ViVIDAV" && t.text_at(23, 38) == "2.10"; }

struct Profile {
    const char* name;
    bool pc;
};
const Profile kProfiles[] = {{"pc", true}, {"vt100", false}};

TEST(QdutilMenu, MenuHelpAndLeaving) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        Installation demo(qdtest::SetUp::demo(p.name));
        ASSERT_TRUE(demo.set_up_ok());
        Terminal t;
        ASSERT_TRUE(t.start(demo.qdutil()));
        ASSERT_TRUE(t.wait_until([&] { return menu_shown(t) && banner_shown(t); })) << t.screen_text();

        EXPECT_EQ(t.text_at(1, 1), "Dienstprogramm zur Verwaltung der Indexliste");
        EXPECT_EQ(t.text_at(5, 25), "Hauptmenü");
        const char* items[8] = {"L  Liste der indizierten Dateien", "R  Dateien aus dem Index entfernen",
                                "C  Indexliste konfigurieren", "M  Indexliste verschieben, Stapeldateien erneuern",
                                "T  Dokumente verschieben, Laufwerk ändern", "A  Verzeichnisse bezeichnen",
                                "G  Unter-Indexliste anlegen", "D  Indexliste löschen, Programme verlegen"};
        for (int i = 0; i < 8; i++) EXPECT_EQ(t.text_at(7 + i, 25), items[i]);
        EXPECT_EQ(t.text_at(17, 27), "Ihre Wahl (H = Hilfe, E = Ende):");
        // The cursor stands after the prompt and its closing blank.
        EXPECT_TRUE(t.wait_until([&] { return t.cursor_row() == 17 && t.cursor_column() == 27 + 33; }))
            << t.cursor_row() << "," << t.cursor_column();
        if (p.pc) {
            // Title bar and prompt in the highlight (1Fh: white on blue), items normal.
            EXPECT_EQ(t.cell(1, 5).bg, 4);
            EXPECT_EQ(t.cell(17, 27).bg, 4);
            EXPECT_EQ(t.cell(7, 25).bg, 0);
            EXPECT_TRUE(t.alternate_screen());
        } else {
            EXPECT_TRUE(t.cell(1, 5).reverse);
            EXPECT_FALSE(t.cell(7, 25).reverse);
        }

        // A key without a function clears the banner; the menu stays as it is.
        t.type("X");
        ASSERT_TRUE(t.wait_until([&] { return t.text_at(20, 0).empty() && t.text_at(23, 0).empty(); })) << t.screen_text();
        EXPECT_TRUE(menu_shown(t));

        // Help topic 4: the title, its first page, then the second, then the end.
        t.type("H");
        const std::string text = Installation::kit("qdh4.qdx");
        int lines = 0;
        for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) lines++;
        ASSERT_GT(lines, 16);
        ASSERT_LE(lines, 32);
        ASSERT_TRUE(t.wait_until([&] { return page_shown(t, "qdh4.qdx", 1, lines) && t.text_at(1, 1) == "Hilfe zum Dienstprogramm"; }))
            << t.screen_text();
        t.type(xterm::kPgDn);
        ASSERT_TRUE(t.wait_until([&] { return page_shown(t, "qdh4.qdx", 17, lines); })) << t.screen_text();
        t.type(" ");
        ASSERT_TRUE(t.wait_for_text("Ende des Hilfetextes.")) << t.screen_text();
        t.type(xterm::kPgUp);
        ASSERT_TRUE(t.wait_until([&] { return page_shown(t, "qdh4.qdx", 1, lines); })) << t.screen_text();
        t.type("E");
        // Leaving help redraws the menu with its banner.
        ASSERT_TRUE(t.wait_until([&] { return menu_shown(t) && banner_shown(t); })) << t.screen_text();
        EXPECT_EQ(t.text_at(1, 1), "Dienstprogramm zur Verwaltung der Indexliste");

        t.type("E");
        ASSERT_TRUE(t.wait_exit()) << t.screen_text();
        EXPECT_EQ(t.exit_code(), 0);
        EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
        EXPECT_FALSE(t.alternate_screen());
        EXPECT_TRUE(t.cursor_visible());
    }
}

TEST(QdutilMenu, EveryLeavingKeyEndsTheRun) {
    struct {
        const char* name;
        std::string keys;
    } cases[] = {{"e", "e"}, {"Esc", std::string(xterm::kEsc)}, {"Ctrl-E", "\x05"}, {"F10", std::string(xterm::kF10)}};
    for (const Profile& p : kProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.name);
            Installation demo(qdtest::SetUp::demo(p.name));
            ASSERT_TRUE(demo.set_up_ok());
            Terminal t;
            ASSERT_TRUE(t.start(demo.qdutil()));
            ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
            t.type(c.keys);
            ASSERT_TRUE(t.wait_exit()) << t.screen_text();
            EXPECT_EQ(t.exit_code(), 0);
            EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
        }
    }
}

}  // namespace

namespace {

// Menu A on a list without its directory table: the report names the file
// in full and clears the rest of the title row; the key it waits for ends
// the run.
TEST(QdutilMenu, ADirectoryTableThatIsMissingIsNamedInFull) {
    Installation demo(qdtest::SetUp::demo());
    ASSERT_TRUE(demo.set_up_ok());
    std::filesystem::remove(demo.dir / "qd4.qdx");
    // Started in the list's directory without naming it, as qdu.bat does not.
    qdtest::Launch here = demo.qdutil({});
    here.directory = demo.dir.string();
    Terminal t;
    ASSERT_TRUE(t.start(here));
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    t.type("A");
    const std::string report = "Datei nicht zu finden oder defekt. c:\\qd\\qd4.qdx";
    EXPECT_TRUE(t.wait_until([&] { return t.row_text(1) == report + std::string(80 - report.size(), ' '); }))
        << t.row_text(1);
    // The report empties the keyboard before it waits for a key, so a key
    // typed as its text appears may go with it: typed until the run ends.
    bool ended = false;
    for (int tries = 0; tries < 20 && !ended; ++tries) {
        t.type(" ");
        ended = t.wait_exit(500);
    }
    ASSERT_TRUE(ended) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 1);
}

// Menu R's grid: the cursor is hidden while the files are chosen, and the
// underline cursor is back at the menu.
TEST(QdutilMenu, TheRemovalsGridShowsNoCursor) {
    Installation demo(qdtest::SetUp::demo());
    ASSERT_TRUE(demo.set_up_ok());
    Terminal t;
    ASSERT_TRUE(t.start(demo.qdutil()));
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    EXPECT_TRUE(t.cursor_visible());
    t.type("R");
    ASSERT_TRUE(t.wait_for_text("LIESMICH.TXT")) << t.screen_text();
    EXPECT_FALSE(t.cursor_visible()) << t.screen_text();
    t.type(xterm::kDown);
    t.type(xterm::kRight);
    ASSERT_TRUE(t.wait_for_text("LIESMICH.TXT")) << t.screen_text();
    EXPECT_FALSE(t.cursor_visible());
    t.type(xterm::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    EXPECT_TRUE(t.wait_until([&] { return t.cursor_visible(); }));
    t.type("E");
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();
}

}  // namespace
