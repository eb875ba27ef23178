// What qdsetup says when the target cannot take the installation, as a
// process: the file and the cause in words (access denied by the host, a
// full disk) and the failure code of the man page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

constexpr int kFailure = 3;

TEST(QdsetupCauses, ATargetThatCannotTakeTheListIsToldByItsCause) {
    if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root, runuser and unshare";
    struct Row {
        const char* cause;
        std::vector<std::string> through;   // how qdsetup is started; "$T" stands for the target's parent
        std::string says;
    };
    const std::string kit = qdtest::binary_path("kit");
    const std::vector<Row> rows = {
        {"a host permission refusal", {"/usr/sbin/runuser", "-u", "nobody", "--"},
         "/qd: Permission denied"},
        {"a full disk",
         {"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 9; exec \"$@\"", "$T"},
         "No space left on device"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        qdtest::TempDir root;
        ::chmod(root.path().c_str(), 0755);
        std::vector<std::string> argv;
        for (const std::string& a : r.through) argv.push_back(a == "$T" ? root.str() : a);
        for (const std::string& a : {qdtest::program("qdsetup"), std::string("--kit"), kit, (root.path() / "qd").string()})
            argv.push_back(a);
        qdtest::Ran ran = qdtest::run_program(argv, {"QDPC_DRIVES=C=" + root.str()});
        EXPECT_EQ(ran.exit_code, kFailure) << ran.output;
        EXPECT_NE(ran.output.find(r.says), std::string::npos) << ran.output;
        EXPECT_EQ(ran.output.find("DOS error"), std::string::npos) << ran.output;
    }
}

}  // namespace
