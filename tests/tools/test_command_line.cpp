// The command line of qdsetup, qdcheck and qdadmin as an administrator
// probes it: a wrong call is one line with the reason and where help is,
// exit code 2, nothing on standard output; --opt=value, "--" and -h work
// alike in the three; qdutil and qdlist answer their own ways of asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

namespace fsys = std::filesystem;

struct Probe {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    std::string error;    // the whole error output; for exit 0 the start of standard output
};

qdtest::Ran run(const std::string& program, std::vector<std::string> args, const std::string& drives) {
    args.insert(args.begin(), qdtest::program(program));
    return qdtest::run_program(args, {"QDPC_DRIVES=" + drives, "QDPC_VIRTUAL_CLOCK=1"}, true);
}

TEST(ToolCommandLine, TheThreeToolsAnswerTheUsualProbesAlike) {
    qdtest::TempDir root;
    const std::string nokit = (root.path() / "nokit").string();
    const std::string dir = (root.path() / "inst").string();
    const std::vector<Probe> probes = {
        {"unknown option", "qdsetup", {"--bogus", dir}, 2, "qdsetup: unknown option --bogus\nTry 'qdsetup --help'.\n"},
        {"unknown option", "qdcheck", {"--bogus", dir}, 2, "qdcheck: unknown option --bogus\nTry 'qdcheck --help'.\n"},
        {"unknown option", "qdadmin", {"list", "--jsn", dir}, 2,
         "qdadmin: unknown option --jsn for list\nTry 'qdadmin list --help'.\n"},
        {"unknown short option", "qdcheck", {"-x"}, 2, "qdcheck: unknown option -x\nTry 'qdcheck --help'.\n"},
        {"unknown command", "qdadmin", {"frobnicate", dir}, 2,
         "qdadmin: unknown command frobnicate\nTry 'qdadmin --help'.\n"},
        {"no command", "qdadmin", {}, 2, "qdadmin: no command given\nTry 'qdadmin --help'.\n"},
        {"missing value", "qdsetup", {dir, "--admin"}, 2,
         "qdsetup: option --admin needs a value (NAME)\nTry 'qdsetup --help'.\n"},
        {"missing values", "qdcheck", {dir, "--word-list", "r"}, 2,
         "qdcheck: option --word-list needs its values (PREFIX NAME)\nTry 'qdcheck --help'.\n"},
        {"empty value", "qdsetup", {"--network", "--admin=", dir}, 2, "qdsetup: --admin is empty\nTry 'qdsetup --help'.\n"},
        {"missing operand", "qdcheck", {"--json"}, 2, "qdcheck: no PATH given\nTry 'qdcheck --help'.\n"},
        {"missing operand", "qdadmin", {"label", dir, "c:\\x\\"}, 2,
         "qdadmin: label takes LIST, DIRECTORY and LABEL\nTry 'qdadmin label --help'.\n"},
        {"value to a flag", "qdcheck", {"--json=yes", dir}, 2,
         "qdcheck: option --json takes no value\nTry 'qdcheck --help'.\n"},
        {"value to a flag", "qdadmin", {"list", "--json=1", dir}, 2,
         "qdadmin: option --json takes no value for list\nTry 'qdadmin list --help'.\n"},
        // The value after "=" is the option's: the kit is looked for there.
        {"--opt=value", "qdsetup", {"--kit=" + nokit, dir}, 3,
         "qdsetup: the kit in " + nokit + " has no qd5.qdx (build target qd_kit)\n"},
        {"extra operand", "qdsetup", {dir, "b"}, 2, "qdsetup: one DIR only (b is another)\nTry 'qdsetup --help'.\n"},
        {"extra operand", "qdcheck", {dir, "b"}, 2, "qdcheck: one PATH only (b is another)\nTry 'qdcheck --help'.\n"},
        {"extra operand", "qdadmin", {"list", dir, "b"}, 2,
         "qdadmin: too many arguments for list\nTry 'qdadmin list --help'.\n"},
        // After "--" a word with a dash is the operand, not an option.
        {"--", "qdcheck", {"--", "-x"}, 3, "qdcheck: -x: no such directory\n"},
        {"--", "qdadmin", {"list", "--", "--json"}, 3, ""},
        {"--", "qdsetup", {"--kit", nokit, "--", "-x"}, 3,
         "qdsetup: the kit in " + nokit + " has no qd5.qdx (build target qd_kit)\n"},
        {"help CMD", "qdadmin", {"help", "label"}, 0, "usage: qdadmin label [--dry-run] LIST DIRECTORY LABEL\n"},
        {"CMD --help", "qdadmin", {"label", "--help"}, 0, "usage: qdadmin label [--dry-run] LIST DIRECTORY LABEL\n"},
        {"CMD -h", "qdadmin", {"remove", "-h"}, 0, "usage: qdadmin remove [--dry-run] LIST NAME...\n"},
        {"help of no command", "qdadmin", {"help", "frobnicate"}, 2,
         "qdadmin: unknown command frobnicate\nTry 'qdadmin --help'.\n"},
        {"-h", "qdsetup", {"-h"}, 0, "usage: qdsetup "},
        {"-h", "qdcheck", {"-h"}, 0, "usage: qdcheck "},
        {"-h", "qdadmin", {"-h"}, 0, "usage: qdadmin COMMAND"},
        {"help", "qdadmin", {"help"}, 0, "usage: qdadmin COMMAND"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string(p.program) + ", " + p.what);
        qdtest::Ran r = run(p.program, p.args, "C=" + root.str());
        EXPECT_EQ(r.exit_code, p.exit_code) << r.output << r.error;
        if (p.exit_code == 0) {
            EXPECT_EQ(r.output.rfind(p.error, 0), 0u) << r.output;
            EXPECT_EQ(r.error, "");
        } else {
            if (!p.error.empty()) EXPECT_EQ(r.error, p.error);
            else EXPECT_NE(r.error.find("--json"), std::string::npos) << "the operand is named: " << r.error;
            EXPECT_EQ(r.output, "");
        }
    }
    EXPECT_TRUE(fsys::is_empty(root.path())) << "a wrong command line wrote something";
}

// --opt=value and --opt value are the same call.
TEST(ToolCommandLine, AnOptionsValueAfterItsSignOrAsTheNextWord) {
    qdtest::TempDir root;
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--terminal=vt100"}, std::vector<std::string>{"--terminal", "vt100"}}) {
        std::vector<std::string> args = form;
        const fsys::path dir = root.path() / (form.size() == 1 ? "eq" : "apart");
        args.push_back(dir.string());
        qdtest::Ran r = run("qdsetup", args, "C=" + root.str());
        ASSERT_EQ(r.exit_code, 0) << r.error;
        EXPECT_TRUE(fsys::exists(dir / "qd6.qdx"));
    }
    EXPECT_EQ(qdtest::read_file(root.path() / "eq" / "qd6.qdx"), qdtest::read_file(root.path() / "apart" / "qd6.qdx"));
    qdtest::Ran pc = run("qdsetup", {"--terminal=pc", (root.path() / "pc").string()}, "C=" + root.str());
    ASSERT_EQ(pc.exit_code, 0) << pc.error;
    EXPECT_NE(qdtest::read_file(root.path() / "pc" / "qd6.qdx"), qdtest::read_file(root.path() / "eq" / "qd6.qdx"))
        << "the value was not taken";
}

// qdutil's one word is a DOS path: -? and /? alone ask for help, -h is a
// path (the relative directory -h of the current drive); qdlist takes -h,
// -? and /? alone as --help, since one argument is never a sort.
TEST(ToolCommandLine, QdutilAndQdlistAnswerTheirWaysOfAsking) {
    qdtest::TempDir root;
    for (const char* program : {"qdutil", "qdlist"})
        for (const char* ask : {"-?", "/?", "-h"}) {
            SCOPED_TRACE(std::string(program) + " " + ask);
            qdtest::Ran r = run(program, {ask}, "C=" + root.str());
            if (std::string(program) == "qdutil" && std::string(ask) == "-h") {
                EXPECT_EQ(r.output.find("usage"), std::string::npos) << r.output;
                EXPECT_NE(r.output.find("-h\\"), std::string::npos) << "searched as a path: " << r.output;
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.output << r.error;
                EXPECT_EQ(r.output.rfind("usage: " + std::string(program), 0), 0u) << r.output;
            }
        }
    // Not alone, -? is qdutil's path again.
    qdtest::Ran r = run("qdutil", {"-?", "x"}, "C=" + root.str());
    EXPECT_EQ(r.output.find("usage"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// Results that do not reach standard output are a failure: a line on the
// error output, exit code 3, for a full disk and for a closed output alike.
TEST(ToolCommandLine, ResultsThatCannotBeWrittenAreAFailure) {
    qdtest::TempDir root;
    const std::string inst = (root.path() / "inst").string();
    auto sh = [&](const std::string& program, const std::string& args, const char* redirect) {
        std::string cmd = "QDPC_DRIVES='C=" + root.str() + "' QDPC_VIRTUAL_CLOCK=1 '" + qdtest::program(program) +
                          "' " + args + " " + redirect + " 2> '" + root.str() + "/err.txt'; echo $? > '" +
                          root.str() + "/code.txt'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return std::pair{qdtest::read_file(root.path() / "code.txt"), qdtest::read_file(root.path() / "err.txt")};
    };
    {
        auto [code, err] = sh("qdsetup", "--demo '" + qdtest::source_path("data/demo-docs") + "' '" + inst + "'",
                              "> /dev/full");
        EXPECT_EQ(code, "3\n") << err;
        EXPECT_EQ(err, "qdsetup: cannot write the results to standard output: No space left on device\n");
    }
    struct Case {
        const char* program;
        std::string args;
    } cases[] = {
        {"qdcheck", "'" + inst + "'"},
        {"qdcheck", "--json '" + inst + "'"},
        {"qdadmin", "list '" + inst + "'"},
        {"qdadmin", "users '" + inst + "'"},
        {"qdadmin", "settings"},
        {"qdadmin", "--help"},
        {"qdadmin", "help label"},
        {"qdcheck", "--version"},
        {"qdsetup", "--help"},
    };
    for (const Case& c : cases)
        for (const char* redirect : {"> /dev/full", ">&-"}) {
            SCOPED_TRACE(std::string(c.program) + " " + c.args + " " + redirect);
            auto [code, err] = sh(c.program, c.args, redirect);
            EXPECT_EQ(code, "3\n") << err;
            EXPECT_EQ(err.rfind(std::string(c.program) + ": cannot write the results to standard output: ", 0), 0u)
                << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    // The same calls with somewhere to write end as ever.
    auto [code, err] = sh("qdcheck", "'" + inst + "'", "> /dev/null");
    EXPECT_EQ(code, "0\n") << err;
}

}  // namespace

namespace {

// The manual pages' example lines, as a reader copies them into a shell:
// each keeps every backslash it shows (an unquoted c:\qd\ loses both, and
// the one before a blank joins two arguments).
TEST(ToolCommandLine, TheManualPagesExamplesRunAsWritten) {
    int lines = 0;
    for (const char* page : {"qdadmin", "qdcheck", "qdlist", "qdsetup", "qdutil"}) {
        std::string text = qdtest::read_file(qdtest::source_path("docs/man/" + std::string(page) + ".1"));
        size_t at = text.find("\n.SH EXAMPLES\n");
        ASSERT_NE(at, std::string::npos) << page;
        size_t end = text.find("\n.SH ", at + 1);
        std::istringstream in(text.substr(at, end - at));
        bool example = false;
        for (std::string line; std::getline(in, line);) {
            if (line == ".nf") example = true;
            if (line == ".fi") example = false;
            if (!example || line.empty() || line[0] == '.') continue;
            // The roff escapes of a backslash and a dash.
            std::string shell;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'e' || line[i + 1] == '-')) {
                    shell += line[i + 1] == 'e' ? '\\' : '-';
                    ++i;
                } else {
                    shell += line[i];
                }
            }
            if (shell.find("&&") != std::string::npos) continue;   // a cd into the example's own directory
            SCOPED_TRACE(std::string(page) + ": " + shell);
            ++lines;
            // Each program stands in as a function that prints its arguments.
            std::string script;
            for (const char* p : {"qdadmin", "qdcheck", "qdlist", "qdsetup", "qdutil"})
                script += std::string(p) + "() { printf '%s\\n' \"$@\"; }; ";
            qdtest::Ran r = qdtest::run_program({"/bin/bash", "-c", script + shell}, {}, true);
            EXPECT_EQ(r.exit_code, 0) << r.error;
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\\'), std::count(shell.begin(), shell.end(), '\\'))
                << r.output;
        }
    }
    EXPECT_GE(lines, 10);
}

}  // namespace
