// A demo installation in C:\QD\ (laid out by qdsetup's code from the kit and
// the demo documents) that a test can put back as it was after every run,
// and the machine restarted with a fault or a crash set.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "maintenance/maintenance_fixture.h"
#include "platform/fault.h"
#include "store/state_letter.h"
#include "testkit/fault_loop.h"
#include "tools/check.h"
#include "tools/installation.h"

namespace ftest {

namespace fs = std::filesystem;

class FaultRunTest : public mtest::IndexListTest {
protected:
    void SetUp() override {
        mtest::IndexListTest::SetUp();
        qd::tools::InstallOptions o;
        o.target = dir.string();
        o.kit = QD_KIT_DIR;
        o.demo_docs = QD_DEMO_DOCS;
        o.force = true;
        // The installation names its directory through the machine's
        // settings, as qdsetup does: C: is the test's directory.
        ::setenv("QDPC_DRIVES", ("C=" + root.str()).c_str(), 1);
        qd::tools::InstallResult r = qd::tools::install(o);
        ::unsetenv("QDPC_DRIVES");
        ASSERT_EQ(r.exit_code, 0) << r.error;
        fs::copy(dir, pristine, fs::copy_options::recursive);
        restart({});
        qd::tools::CheckReport c = qd::tools::check_index_list("c:\\qd\\");
        ASSERT_EQ(c.exit_code(), 0) << qd::tools::plain_report(c);
    }

    // Puts every file of the installation back as it was laid out.
    void put_back() {
        fs::remove_all(dir);
        fs::copy(pristine, dir, fs::copy_options::recursive);
    }

    // A fresh machine (as the next start of a program has) with `change`
    // applied to its settings; a lost drive is answered with Fail, as the
    // utility's own handler does once the user gives up.
    void restart(const std::function<void(dos::Settings&)>& change) {
        dos::Settings s = qdtest::test_settings(root);
        dos::configure(s);
        ASSERT_EQ(qd::store::read_control_record(rc.frame, ss.selected_path, ss.working), qd::store::RecordResult::kOk);
        ss.reference = ss.working;
        // The fault counts from the operation's first call on.
        if (change) {
            change(s);
            dos::configure(s);
        }
        dos::clear_script();
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
        dos::select_drive(2);
        dos::change_dir("C:\\");
        dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 3; });
        ss.state = 1;
        rc.frame.console_mode = true;
        rc.frame.screen = nullptr;
    }

    static void with_fault(dos::Settings& s, uint32_t n, uint8_t fault) {
        s.fail_at_file_op = n;
        s.fail_error = fault;
    }

    // Runs `op` in a child process that crashes at its n-th file call.
    // True when the child was killed there; false when `op` completed first.
    bool crashed_at(uint32_t n, const std::function<void()>& op) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            restart([n](dos::Settings& s) { s.crash_at_file_op = n; });
            op();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            return false;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        return true;
    }

    // The index list's own check finds nothing wrong.
    void expect_sound(const std::string& when) {
        qd::tools::CheckReport c = qd::tools::check_index_list("c:\\qd\\");
        EXPECT_EQ(c.exit_code(), 0) << when << "\n" << qd::tools::plain_report(c);
    }

    fs::path pristine = root.path() / "pristine";
};

}  // namespace ftest
