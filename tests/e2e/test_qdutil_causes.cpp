// Where qdutil's screens meet the causes a start can find: another run
// switching the state letter while the start looks at it (two real
// processes, many starts) is a list being changed, never a list without a
// state file; a refusal of the host (the activity file not writable for this
// user) is a file error at once, without the busy text of a wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "qdutil_console_run.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Installation;

using Outcome = qdtest::ConsoleOutcome;

Outcome run_qdutil(const Installation& inst, const std::string& through = "") {
    return qdtest::run_qdutil_on_console(inst, "1", through);
}

const std::string kNotFound = "Indexliste kann nicht gefunden werden.";
const std::string kBeingChanged = "Indexliste wird bearbeitet. Bitte später nochmals versuchen.";
const std::string kBusyText = "Index list is busy";

TEST(QdutilCauses, AnotherRunsLetterSwitchDuringTheStartIsABusyListNeverAMissingOne) {
    Installation inst;
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        const fs::path a = inst.dir / "qd7a.qdx", b = inst.dir / "qd7b.qdx";
        std::error_code ec;
        while (!stop) {
            fs::rename(a, b, ec);
            fs::rename(b, a, ec);
        }
    });
    constexpr int kStarts = 100;
    int busy = 0;
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        Outcome o = run_qdutil(inst);
        EXPECT_EQ(o.out.find(kNotFound), std::string::npos) << o.out;
        EXPECT_NE(o.exit_code, 124) << o.out;
        if (o.out.find(kBeingChanged) != std::string::npos) {
            EXPECT_EQ(o.exit_code, 0) << "ends as for a busy list";
            ++busy;
        }
    }
    stop = true;
    switcher.join();
    std::printf("%d starts while the letter switched: %d met the switch\n", kStarts, busy);
}

TEST(QdutilCauses, AHostRefusalIsAFileErrorAtOnceWithoutTheBusyText) {
    if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "needs root and runuser";
    Installation inst;
    // Readable for everyone, writable for nobody but root.
    for (const auto& e : fs::recursive_directory_iterator(inst.root.path()))
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    ::chmod(inst.root.path().c_str(), 0777);   // out.txt and code.txt are written there
    Outcome o = run_qdutil(inst, "/usr/sbin/runuser -u nobody --");
    EXPECT_EQ(o.exit_code, 0) << o.out << qdtest::read_file(inst.root.path() / "err.txt");
    EXPECT_NE(o.out.find("Datei nicht zu finden oder defekt. C:\\qd\\qd13.qdx"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(kBusyText), std::string::npos) << o.out;
}

}  // namespace
