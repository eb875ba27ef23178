// qdutil and the host terminal: a terminal that cannot place the cursor, or
// whose description is not installed, is refused at the start with one line
// and exit code 1, before anything is changed; without a terminal on standard
// input or output the console-mode start-up runs as ever and the run ends,
// with one line and exit code 1, where the screen would be drawn; a window
// smaller than 80x25 says so alone until it is enlarged; NO_COLOR gives the
// monochrome display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"

namespace {

namespace fsys = std::filesystem;
using qdtest::Installation;

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(const fsys::path& root) {
    std::map<std::string, std::string> files;
    for (auto& e : fsys::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fsys::relative(e.path(), root).string()] = qdtest::read_file(e.path());
    return files;
}

// qdutil started on C:\QD with this TERM (descriptions looked for in
// `terminfo` first) ends with exit code 1, the one line on the screen and
// nothing else, the terminal as it was and no file changed.
void expect_refused(const char* term, const qdtest::TempDir& terminfo, const std::string& line) {
    Installation inst;
    auto before = snapshot(inst.root.path());
    qdtest::Launch l = inst.qdutil();
    l.env.emplace_back("TERMINFO", terminfo.str());
    l.term = term;
    qdtest::Terminal t;
    ASSERT_TRUE(t.start(l));
    ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 1);
    std::string shown;
    for (int r = 0; r < t.rows(); ++r) shown += t.text_at(r, 0);
    EXPECT_EQ(shown, line) << t.screen_text();
    EXPECT_FALSE(t.alternate_screen());
    EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
    EXPECT_EQ(snapshot(inst.root.path()), before);
}

TEST(QdutilTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
    // A description of a terminal without cursor addressing, compiled here.
    qdtest::TempDir terminfo;
    qdtest::write_file(terminfo.path() / "nocup.src",
                       "nocup|terminal without cursor addressing,\n\tam, cols#80, lines#25,\n"
                       "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
    std::string tic = "tic -o '" + terminfo.str() + "' '" + (terminfo.path() / "nocup.src").string() + "' 2>/dev/null";
    bool have_tic = std::system(tic.c_str()) == 0;
    struct Case {
        const char* term;
        bool needs_tic;
    } cases[] = {{"dumb", false}, {"nocup", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        if (c.needs_tic && !have_tic) {
            ADD_FAILURE() << "tic could not compile the terminal description";
            continue;
        }
        expect_refused(c.term, terminfo, std::string("qdutil: the terminal (TERM=") + c.term +
                                             ") cannot place the cursor; no screen can be shown");
    }
}

const std::string kSearching = "Suche nach der Indexliste auf .... c:\\qd\\";

bool menu_up(const qdtest::Terminal& t) { return t.contains("Ihre Wahl (H = Hilfe, E = Ende):"); }

// The utility's activity record (slot 0): registered at the start, then idle.
void expect_registered_then_idle(const Installation& inst) {
    std::string record = qdtest::read_file(inst.dir / "qd13.qdx");
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record.substr(0, 2), std::string(2, '\0')) << "program code: idle";
    EXPECT_EQ(record.substr(2, 2), std::string("\x02\x00", 2)) << "written twice: at the start and idle";
}

// Standard input or output not a terminal: the console lines of the start as
// ever, then one line on the error output where the screen would be taken
// over; exit code 1, nothing drawn, no key read, the activity record idle.
TEST(QdutilTerminal, WithoutATerminalTheStartEndsWhereTheScreenWouldBeDrawn) {
    struct Case {
        const char* name;
        const char* redirect;    // of qdutil's streams, in the shell of the pseudo-terminal
        const char* line;        // on the error output
        bool console_on_screen;  // the console lines reach the terminal
    } cases[] = {
        {"output through a pipe", "| /bin/cat", "qdutil: standard output is not a terminal; the menu needs one", true},
        {"output to a file", "> out.txt", "qdutil: standard output is not a terminal; the menu needs one", false},
        {"input from a file", "< /dev/null", "qdutil: standard input is not a terminal; the menu needs one", true},
        {"neither", "< /dev/null > out.txt",
         "qdutil: standard input and output are not a terminal; the menu needs them", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        qdtest::Launch l = inst.qdutil();
        l.program = "/bin/bash";
        l.args = {"-c", "set -o pipefail; '" + qdtest::program("qdutil") + "' 'C:\\QD' " + c.redirect};
        qdtest::Terminal t;
        ASSERT_TRUE(t.start(l));
        ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
        EXPECT_EQ(t.exit_code(), 1);
        EXPECT_TRUE(t.contains(c.line)) << t.screen_text();
        EXPECT_EQ(t.contains(kSearching), c.console_on_screen) << t.screen_text();
        EXPECT_FALSE(menu_up(t));
        EXPECT_FALSE(t.alternate_screen());
        EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
        if (!c.console_on_screen) {
            std::string out;   // the bells of the file layer's failed looks aside
            for (char ch : qdtest::read_file(inst.root.path() / "out.txt"))
                if (ch != '\a') out += ch;
            EXPECT_EQ(out, kSearching + "\n") << "the console line alone";
        }
        expect_registered_then_idle(inst);
    }
}

// --help and --version answer whatever the streams are.
TEST(QdutilTerminal, HelpAndVersionWithoutATerminal) {
    qdtest::TempDir d;
    for (const char* option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        std::string cmd = "cd '" + d.str() + "' && TERM=no-such-terminal '" + qdtest::program("qdutil") + "' " +
                          option + " < /dev/null 2>&- | cat > out.txt; echo $? > code.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(qdtest::read_file(d.path() / "code.txt"), "0\n");
        std::string out = qdtest::read_file(d.path() / "out.txt");
        if (std::string(option) == "--version") EXPECT_EQ(out, std::string("qdutil ") + QD_VERSION + "\n");
        else EXPECT_EQ(out.rfind("usage: qdutil [INDEXLIST]\n", 0), 0u) << out;
    }
}

// A TERM whose terminfo entry is not installed: the entry is named and so is
// the package that brings it; nothing is changed.
TEST(QdutilTerminal, AMissingTerminalDescriptionNamesItsPackage) {
    qdtest::TempDir terminfo;   // searched first: holds nothing
    struct Case {
        const char* term;
        const char* package;
    } cases[] = {
        {"qd-no-such-terminal", "ncurses-term, which brings the entries of most terminals"},
        {"xterm-kitty", "kitty-terminfo, which brings it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        std::string probe = std::string("infocmp ") + c.term + " > /dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) continue;   // installed on this host: not missing here
        expect_refused(c.term, terminfo,
                       std::string("qdutil: no terminfo entry for TERM=") + c.term + ": install the package " +
                           c.package + ", or start qdutil with TERM=xterm-256color");
    }
}

// An 80x24 window: the warning alone, not a screen without its bottom row;
// the screen is drawn at once when the window has 25 rows.
TEST(QdutilTerminal, A24RowWindowShowsOnlyWhyUntilItHas25) {
    Installation inst;
    qdtest::Launch l = inst.qdutil();
    l.rows = 24;
    qdtest::Terminal t;
    ASSERT_TRUE(t.start(l));
    const std::string warning = "The screen needs 80x25 characters; this window has 80x24: enlarge it.";
    ASSERT_TRUE(t.wait_for_text(warning, 10000)) << t.screen_text();
    ASSERT_TRUE(t.alternate_screen());
    // Nothing of the screen beside it: the other rows are blank.
    std::string rest;
    for (int r = 0; r < t.rows(); ++r)
        if (t.row_text(r).find(warning) == std::string::npos) rest += t.text_at(r, 0);
    EXPECT_EQ(rest, "") << t.screen_text();
    EXPECT_FALSE(t.cursor_visible());
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until([&] { return menu_up(t) && !t.contains(warning); }, 10000)) << t.screen_text();
    EXPECT_EQ(t.text_at(7, 25), "L  Liste der indizierten Dateien") << t.screen_text();
    t.resize(24, 80);   // smaller again: the warning again, with nothing else
    ASSERT_TRUE(t.wait_until([&] { return t.contains(warning) && !menu_up(t); }, 10000)) << t.screen_text();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until([&] { return menu_up(t); }, 10000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
}

// NO_COLOR set and not empty: the monochrome display, cell for cell as the
// monochrome adapter shows it; empty, it asks for nothing. QDPC_ADAPTER names
// the adapter over it.
TEST(QdutilTerminal, NoColorGivesTheMonochromeDisplay) {
    auto menu_cells = [](const std::vector<std::pair<std::string, std::string>>& extra) {
        Installation inst;
        qdtest::Launch l = inst.qdutil();
        l.env.insert(l.env.end(), extra.begin(), extra.end());
        qdtest::Terminal t;
        std::vector<qdtest::TermCell> cells;
        // The whole menu: its banner drawn, the cursor at the prompt.
        auto settled = [&] {
            return menu_up(t) && t.text_at(23, 38) == "2.10" && t.cursor_row() == 17 && t.cursor_column() == 60;
        };
        if (!t.start(l) || !t.wait_until(settled, 10000)) {
            ADD_FAILURE() << t.screen_text();
            return cells;
        }
        for (int r = 0; r < t.rows(); ++r)
            for (int c = 0; c < t.columns(); ++c) cells.push_back(t.cell(r, c));
        t.type("E");
        EXPECT_TRUE(t.wait_exit(10000));
        return cells;
    };
    auto same = [](const std::vector<qdtest::TermCell>& a, const std::vector<qdtest::TermCell>& b) {
        if (a.size() != b.size() || a.empty()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].ch != b[i].ch || a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].bold != b[i].bold ||
                a[i].underline != b[i].underline || a[i].reverse != b[i].reverse || a[i].blink != b[i].blink)
                return false;
        return true;
    };
    const auto colour = menu_cells({});
    const auto mono = menu_cells({{"QDPC_ADAPTER", "mono"}});
    ASSERT_FALSE(same(colour, mono)) << "the two adapters must look different for this test to tell them apart";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        bool monochrome;
    } cases[] = {
        {"NO_COLOR=1", {{"NO_COLOR", "1"}}, true},
        {"NO_COLOR=0, any value", {{"NO_COLOR", "0"}}, true},
        {"NO_COLOR empty", {{"NO_COLOR", ""}}, false},
        {"QDPC_ADAPTER=color over NO_COLOR", {{"NO_COLOR", "1"}, {"QDPC_ADAPTER", "color"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cells = menu_cells(c.env);
        EXPECT_TRUE(same(cells, c.monochrome ? mono : colour));
    }
}

}  // namespace
