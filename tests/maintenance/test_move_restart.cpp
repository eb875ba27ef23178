// A move stopped anywhere loses nothing and is completed by the same move
// given again: the process killed at each of its file operations in turn,
// and a target disk that fills up.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "maintenance/move_index_list.h"
#include "store/batch_files.h"
#include "tests/maintenance/test_move_kit.h"

namespace {

using namespace movetest;
using qd::maintenance::move_index_list;

bool is_batch(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".bat"; }

class MoveRestart : public MoveTest {
protected:
    void fresh_installation() {
        for (auto* root : {&croot, &droot})
            for (auto& e : fsys::directory_iterator(root->path())) fsys::remove_all(e.path());
        start(two_drives(croot, droot));
        make_installation();
        original = files_in(qd_dir());
    }
    void move(const std::string& typed) {
        ss.selected_path = "c:\\qd\\";
        ss.program_dir = "c:\\qd\\";
        keys->type(typed);
        move_index_list(fs, *ui, ss);
    }
    fsys::path target() const { return croot.path() / "neu"; }

    // Every file is whole in the source or in the target (the batch files
    // and the control record are written anew by the move itself).
    void expect_nothing_lost() {
        Files in_source = files_in(qd_dir()), in_target = files_in(target());
        for (auto& [name, bytes] : original) {
            if (is_batch(name)) continue;
            if (name == "qd1.qdx") {
                EXPECT_TRUE(in_source[name].size() == 200 || in_target[name].size() == 200);
            } else if (name == "qd8.qdx") {
                const std::string moved = "c:\\neu\\\r\nc:\\alt\\\r\n";
                EXPECT_TRUE(in_source[name] == bytes || in_target[name] == bytes || in_target[name] == moved);
            } else {
                EXPECT_TRUE(in_source[name] == bytes || in_target[name] == bytes) << name;
            }
        }
    }
    // The move is complete: everything in the target, batch files and
    // register naming it, the source gone (or left empty when the stop came
    // just before its removal).
    void expect_completed() {
        Files in_target = files_in(target());
        for (auto& [name, bytes] : original) {
            ASSERT_TRUE(in_target.count(name)) << name;
            if (!is_batch(name) && name != "qd1.qdx" && name != "qd8.qdx") {
                EXPECT_EQ(in_target[name], bytes) << name;
            }
        }
        EXPECT_FALSE(in_target.count("qdmove.qdx"));
        EXPECT_TRUE(!fsys::exists(qd_dir()) || fsys::is_empty(qd_dir()));
        EXPECT_EQ(in_target["qd8.qdx"], "c:\\neu\\\r\nc:\\alt\\\r\n");
        EXPECT_EQ(in_target["qds.bat"], qd::store::short_form(qd::store::Variant::U, "qds.bat", "c:\\neu"));
        for (const char* f : qd::kBatchFileNames)
            EXPECT_EQ(qdtest::read_file(alt_dir() / f), qd::store::full_form(qd::store::Variant::U, f, "c:\\neu", "c:\\alt")) << f;
    }
    Files original;
};

TEST_F(MoveRestart, KilledAtEachFileOperation) {
    uint32_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        fresh_installation();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dos::Settings s = two_drives(croot, droot);
            s.kill_at_file_op = n;
            start(s);
            move("c:\\qd\rc:\\neu\r");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            break;   // the move has fewer file operations than n
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        expect_nothing_lost();
        // The next run, with the same paths, completes it.
        start(two_drives(croot, droot));
        move("c:\\qd\rc:\\neu\r");
        expect_completed();
        if (HasFailure()) break;
    }
    std::printf("move killed at each of its %u file operations\n", n - 1);
    EXPECT_GT(n, 40u);
    // The run with no stop completed in the child.
    expect_completed();
}

// A real small disk as drive D: the copy that finds it full stops the move
// with nothing deleted in the source; with room made the same move completes.
TEST_F(MoveRestart, ATargetDiskThatFillsUp) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs root and a mount namespace";
    ASSERT_EQ(mount("tmpfs", droot.str().c_str(), "tmpfs", 0, "size=200k"), 0);
    dos::Settings s = two_drives(croot, droot);
    s.free_bytes = {{'D', 50u << 20}};   // the figure says it fits; the disk does not
    start(s);
    make_installation();
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    qdtest::write_file(qd_dir() / "qdi1.qdx", big);
    original = files_in(qd_dir());

    move("c:\\qd\rd:\\neu\r");
    EXPECT_TRUE(keys->shown(0, "T41 qd*.*"));
    EXPECT_EQ(files_in(qd_dir()).erase("qdmove.qdx"), 1u);
    Files left = files_in(qd_dir());
    left.erase("qdmove.qdx");
    EXPECT_EQ(left, original);

    ASSERT_EQ(mount(nullptr, droot.str().c_str(), nullptr, MS_REMOUNT, "size=2m"), 0);
    move("c:\\qd\rd:\\neu\r");
    Files in_target = files_in(droot.path() / "neu");
    umount(droot.str().c_str());
    for (auto& [name, bytes] : original) {
        ASSERT_TRUE(in_target.count(name)) << name;
        if (!is_batch(name) && name != "qd1.qdx" && name != "qd8.qdx") {
            EXPECT_EQ(in_target[name], bytes) << name;
        }
    }
    EXPECT_EQ(in_target["qd8.qdx"], "d:\\neu\\\r\nc:\\alt\\\r\n");
    EXPECT_FALSE(fsys::exists(qd_dir()));
}

}  // namespace
