// What qdcheck says of a file it cannot read, as a process: the cause in
// words (access denied by the host is not another program's hold), the
// failure code of the man page, and a wait only for a hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../platform/child_process.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"
#include "tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Installation;

constexpr int kFailure = 3;

TEST(QdcheckCauses, AFileThatCannotBeReadIsToldByItsCause) {
    struct Row {
        const char* cause;
        bool as_nobody;     // the host refuses: qd3.qdx is root's alone
        bool held;          // another process holds qd3.qdx deny-all for the whole wait
        std::string says;
    };
    const std::vector<Row> rows = {
        {"a host permission refusal", true, false,
         "qd3.qdx: cannot be opened for reading: access denied by the host (Permission denied)"},
        {"a sharing violation held by a live process", false, true,
         "qd3.qdx: cannot be opened for reading: held open by another program (sharing violation)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        if (r.as_nobody && (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)) {
            std::printf("skipped (needs root and runuser): %s\n", r.cause);
            continue;
        }
        Installation inst;
        inst.write_record();
        qdtest::write_file(inst.dir / "qd3.qdx", "");
        qdtest::write_file(inst.dir / "qd4.qdx", std::string(1, '\0'));
        std::vector<std::string> argv;
        if (r.as_nobody) {
            for (const auto& e : fs::recursive_directory_iterator(inst.root.path()))
                ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
            ::chmod(inst.root.path().c_str(), 0755);
            ::chmod((inst.dir / "qd3.qdx").c_str(), 0600);
            argv = {"/usr/sbin/runuser", "-u", "nobody", "--"};
        }
        qdtest::ChildProcess holder;
        if (r.held) {
            ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                                     {"QDPC_DRIVES=C=" + inst.root.str()}));
            ASSERT_EQ(holder.ask("hold C:\\QD\\QD3.QDX 12"), "0");
        }
        argv.push_back(qdtest::program("qdcheck"));
        argv.push_back("C:\\QD");
        qdtest::Ran ran = qdtest::run_program(argv, {"QDPC_DRIVES=C=" + inst.root.str(), "QDPC_VIRTUAL_CLOCK=1"});
        EXPECT_EQ(ran.exit_code, kFailure) << ran.output;
        EXPECT_NE(ran.output.find(r.says), std::string::npos) << ran.output;
        EXPECT_EQ(ran.output.find("DOS error"), std::string::npos) << ran.output;
    }
}

}  // namespace
