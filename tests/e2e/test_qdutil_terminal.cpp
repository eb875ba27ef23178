// qdutil and the host terminal: a terminal that cannot place the cursor is
// refused at the start with one line and exit code 1, before anything is
// changed; standard output that is not a terminal is named in one line on
// the error output, and the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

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
        Installation inst;
        auto before = snapshot(inst.root.path());
        qdtest::Launch l;
        l.program = qdtest::program("qdutil");
        l.args = {"C:\\QD"};
        l.env = inst.env();
        l.env.emplace_back("TERMINFO", terminfo.str());
        l.directory = inst.root.str();
        l.term = c.term;
        qdtest::Terminal t;
        ASSERT_TRUE(t.start(l));
        ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
        EXPECT_EQ(t.exit_code(), 1);
        // One line, and nothing else on the screen.
        std::string shown;
        for (int r = 0; r < t.rows(); ++r) shown += t.text_at(r, 0);
        EXPECT_EQ(shown, std::string("qdutil: the terminal (TERM=") + c.term +
                             ") cannot place the cursor; no screen can be shown")
            << t.screen_text();
        EXPECT_FALSE(t.alternate_screen());
        EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
        EXPECT_EQ(snapshot(inst.root.path()), before);
    }
}

TEST(QdutilTerminal, OutputNotToATerminalIsNamedAndTheRunGoesOn) {
    Installation inst;
    std::string d = inst.root.str();
    // TERM=dumb too: without a terminal on the output, its kind does not matter.
    for (const char* term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        std::string cmd = "cd '" + d + "' && TERM=" + term + " QDPC_DRIVES='C=" + d +
                          "' QDPC_VIRTUAL_CLOCK=1 timeout 20 '" + qdtest::program("qdutil") +
                          "' 'C:\\QD' > out.txt 2> err.txt < /dev/null; echo $? > code.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(qdtest::read_file(inst.root.path() / "err.txt"), "qdutil: Warning: output is not to a terminal\n");
        EXPECT_EQ(qdtest::read_file(inst.root.path() / "code.txt"), "0\n");
        // The run went on: it looked for the index list, as any start does.
        EXPECT_EQ(qdtest::read_file(inst.root.path() / "out.txt").rfind("Suche nach der Indexliste", 0), 0u);
    }
}

}  // namespace
