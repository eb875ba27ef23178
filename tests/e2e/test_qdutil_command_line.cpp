// qdutil as a process: a command tail over 200 characters is refused with
// its message and exit code 1, however long it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/programs.h"
#include "testkit/temp_dir.h"

namespace {

struct Outcome {
    int exit_code = -1;
    std::string out;
};

// Runs qdutil in `dir` with drive C: mapped there; arguments are plain
// letters, so the shell passes them unchanged.
Outcome run_qdutil(const qdtest::TempDir& dir, const std::string& args) {
    std::string d = dir.str();
    std::string cmd = "cd '" + d + "' && QDPC_DRIVES='C=" + d + "' QDPC_VIRTUAL_CLOCK=1 '" +
                      qdtest::program("qdutil") + "' " + args + " > out.txt 2> err.txt < /dev/null; echo $? > code.txt";
    Outcome o;
    if (std::system(cmd.c_str()) != 0) return o;
    o.exit_code = std::atoi(qdtest::read_file(dir.path() / "code.txt").c_str());
    o.out = qdtest::read_file(dir.path() / "out.txt");
    return o;
}

TEST(QdutilProcess, TooLongTailIsRefused) {
    struct {
        const char* name;
        std::string args;
    } cases[] = {
        {"201 characters", std::string(201, 'a')},
        {"256 characters, one past the length byte", std::string(256, 'a')},
        {"300 characters in two words", std::string(150, 'a') + " " + std::string(149, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::TempDir dir;
        Outcome o = run_qdutil(dir, c.args);
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.out, "Indexlisten Pfadname ist zu lang. \n");
    }
}

}  // namespace
