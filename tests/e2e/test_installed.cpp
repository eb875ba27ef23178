// The programs as a person gets them: installed by cmake --install into a
// fresh prefix, qdsetup finding the installed kit and demo documents by
// itself, qdutil on what it laid out and qdcheck after it; the manual pages;
// no test hook in any installed program; --help and --version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

#ifndef QD_CMAKE_COMMAND
#define QD_CMAKE_COMMAND "cmake"
#endif
#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using qdtest::Launch;
using qdtest::Terminal;

bool menu_shown(const Terminal& t) {
    return t.text_at(7, 25) == "L  Liste der indizierten Dateien" && t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):";
}

// One installation into a fresh prefix, shared by the tests of this file.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new qdtest::TempDir;
        std::string cmd = std::string("'") + QD_CMAKE_COMMAND + "' --install '" + qdtest::binary_path("") +
                          "' --prefix '" + prefix_->str() + "' > '" + prefix_->str() + "/install.log' 2>&1";
        install_code_ = std::system(cmd.c_str());
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(install_code_, 0) << qdtest::read_file(prefix_->path() / "install.log");
    }
    static fs::path prefix() { return prefix_->path(); }
    static std::string bin(const std::string& program) { return (prefix() / "bin" / program).string(); }

    static qdtest::TempDir* prefix_;
    static int install_code_;
};
qdtest::TempDir* Installed::prefix_ = nullptr;
int Installed::install_code_ = -1;

TEST_F(Installed, LayoutOfThePrefix) {
    for (const char* p : {"bin/qdutil", "bin/qdlist", "bin/qdsetup", "share/qd/kit/qds1.qdx", "share/qd/kit/qd5.qdx",
                          "share/qd/kit/qd6-pc.qdx", "share/qd/demo-docs", "share/man/man1/qdutil.1.gz",
                          "share/man/man1/qdlist.1.gz", "share/man/man1/qdsetup.1.gz", "bin/qdcheck",
                          "share/man/man1/qdcheck.1.gz", "bin/qdadmin", "share/man/man1/qdadmin.1.gz",
                          "share/doc/qd-tools/copyright", "share/doc/qd-tools/changelog.Debian.gz",
                          "share/doc/qd-tools/README.md"})
        EXPECT_TRUE(fs::exists(prefix() / p)) << p;
    // Every kit file the build made is installed, byte for byte.
    for (const auto& e : fs::directory_iterator(qdtest::binary_path("kit"))) {
        fs::path installed = prefix() / "share/qd/kit" / e.path().filename();
        EXPECT_EQ(qdtest::read_file(installed), qdtest::read_file(e.path())) << installed;
    }
}

// qdsetup run from the prefix finds the installed kit, not the build's; the
// utility then starts on the demo installation, lists its documents and ends.
TEST_F(Installed, DemoInstallationFromThePrefixRuns) {
    qdtest::TempDir root;
    const fs::path dir = root.path() / "demo";
    const std::string drives = "C=" + root.str();
    qdtest::Ran setup = qdtest::run_program(
        {bin("qdsetup"), "--demo", (prefix() / "share/qd/demo-docs").string(), dir.string()}, {"QDPC_DRIVES=" + drives});
    ASSERT_EQ(setup.exit_code, 0) << setup.output;
    EXPECT_NE(setup.output.find("Indexed "), std::string::npos) << setup.output;
    EXPECT_EQ(qdtest::read_file(dir / "qd5.qdx"), qdtest::read_file(prefix() / "share/qd/kit/qd5.qdx"));
    EXPECT_TRUE(fs::is_regular_file(dir / "texte/liesmich.txt"));

    Terminal t;
    Launch l;
    l.program = bin("qdutil");
    l.args = {"C:\\demo"};
    l.env = {{"QDPC_DRIVES", drives}, {"QDPC_VIRTUAL_CLOCK", "1"}};
    l.directory = root.str();
    ASSERT_TRUE(t.start(l));
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); }, 15000)) << t.screen_text();
    t.type("L");
    EXPECT_TRUE(t.wait_for_text("LIESMICH.TXT", 15000)) << t.screen_text();
    t.type(qdtest::xterm::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); }, 15000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit(15000)) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 0);
    qdtest::Ran check = qdtest::run_program({bin("qdcheck"), dir.string()}, {"QDPC_DRIVES=" + drives});
    EXPECT_EQ(check.exit_code, 0) << check.output;
}

TEST_F(Installed, ManualPagesShowEverySection) {
    for (const char* page : {"qdutil", "qdlist", "qdsetup", "qdcheck", "qdadmin"}) {
        SCOPED_TRACE(page);
        qdtest::TempDir out;
        std::string cmd = "MANWIDTH=80 man -l '" + (prefix() / "share/man/man1" / (std::string(page) + ".1.gz")).string() +
                          "' > '" + out.str() + "/page' 2> '" + out.str() + "/warnings'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string text = qdtest::read_file(out.path() / "page");
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
        EXPECT_NE(text.find("QDPC_DRIVES"), std::string::npos);
        // The hooks' settings are the test variants', not the installed program's.
        for (const char* hook : {"QDPC_FAIL_AT_FILE_OP", "QDPC_KILL_AT_FILE_OP", "QDPC_CRASH_AT_FILE_OP"})
            EXPECT_EQ(text.find(hook), std::string::npos) << hook;
        EXPECT_EQ(qdtest::read_file(out.path() / "warnings"), "");
    }
}

// The programs people get carry no fault, crash or kill hook: strings on
// every installed program finds none of their settings nor the entries of
// the crash journal and the fault mode, where it finds them in each test
// variant the other tests start; and a kill setting that stops the test
// variant at its first file operation leaves the installed qdsetup alone.
TEST_F(Installed, ProgramsCarryNoFaultCrashOrKillHooks) {
    const std::string check = qdtest::source_path("scripts/check-no-hooks.sh");
    std::vector<std::string> installed;
    for (const auto& e : fs::directory_iterator(prefix() / "bin")) installed.push_back(e.path().filename().string());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{"qdadmin", "qdcheck", "qdlist", "qdsetup", "qdutil"}));
    for (const std::string& program : installed) {
        SCOPED_TRACE(program);
        qdtest::Ran plain = qdtest::run_program({check, bin(program)});
        EXPECT_EQ(plain.exit_code, 0) << plain.output;
        qdtest::Ran variant = qdtest::run_program({check, qdtest::program(program)});
        EXPECT_EQ(variant.exit_code, 1) << variant.output;
        for (const char* mark : {"QDPC_FAIL_AT_FILE_OP", "QDPC_FAIL_ERROR", "QDPC_KILL_AT_FILE_OP", "QDPC_STOP_AT_FILE_OP",
                                 "QDPC_CRASH_AT_FILE_OP", "simulate_crash", "fault_counts"})
            EXPECT_NE(variant.output.find(mark), std::string::npos) << mark;
    }
    for (const bool test_variant : {false, true}) {
        SCOPED_TRACE(test_variant ? "test variant" : "installed");
        qdtest::TempDir root;
        qdtest::Ran r = qdtest::run_program(
            {test_variant ? qdtest::program("qdsetup") : bin("qdsetup"), (root.path() / "qd").string()},
            {"QDPC_DRIVES=C=" + root.str(), "QDPC_KILL_AT_FILE_OP=1", "QDPC_CRASH_AT_FILE_OP=1"});
        if (test_variant) {
            EXPECT_EQ(r.exit_code, -1) << "killed: " << r.output;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.output;
            EXPECT_TRUE(fs::is_regular_file(root.path() / "qd" / "qd1.qdx"));
        }
    }
}

// --help and --version answer on the standard output with exit code 0; for
// the programs whose words are DOS paths only as the exact first word, so
// the same word elsewhere keeps its meaning as a path.
TEST_F(Installed, HelpAndVersion) {
    for (const char* program : {"qdutil", "qdlist", "qdsetup", "qdcheck", "qdadmin"}) {
        SCOPED_TRACE(program);
        qdtest::Ran v = qdtest::run_program({bin(program), "--version"});
        EXPECT_EQ(v.exit_code, 0);
        EXPECT_EQ(v.output, std::string(program) + " " + QD_VERSION + "\n");
        qdtest::Ran h = qdtest::run_program({bin(program), "--help"});
        EXPECT_EQ(h.exit_code, 0);
        EXPECT_EQ(h.output.rfind("usage: " + std::string(program), 0), 0u) << h.output;
    }
    qdtest::TempDir root;
    // "--help" after a path: the path is searched (and not found), no usage.
    qdtest::Ran u = qdtest::run_program({bin("qdutil"), "C:\\nirgends", "--help"},
                                        {"QDPC_DRIVES=C=" + root.str(), "QDPC_VIRTUAL_CLOCK=1"});
    EXPECT_EQ(u.output.find("usage"), std::string::npos) << u.output;
    EXPECT_NE(u.output.find("C:\\nirgends\\"), std::string::npos) << u.output;
    // qdlist with "--help" among its four paths: a word file "--helpqlista"
    // is looked for, and missing, which is a failure (3).
    qdtest::Ran l = qdtest::run_program({bin("qdlist"), "--help", "r", "liste", "C:\\"},
                                        {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_EQ(l.exit_code, 3) << l.output;
    EXPECT_EQ(l.output.find("usage"), std::string::npos) << l.output;
}

}  // namespace
