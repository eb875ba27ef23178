// What qdadmin says for each cause a change can meet, as a process: the
// message names the file and the cause in words, the exit code is the man
// page's, and nothing is waited for where waiting cannot help. The race row
// runs qdadmin many times while another process switches the state letter.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/child_process.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"
#include "tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using qd::store::Cw;
using qdtest::Installation;

// The man page's exit codes.
constexpr int kDone = 0, kRefused = 1, kFailure = 3;

std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

// An index list of three files in c:\texte\, labelled "Text", and a process
// that may hold one of its files.
struct List {
    List() {
        std::string reg;
        for (int k = 1; k <= 3; ++k) {
            std::string name = "DOC" + std::to_string(k) + ".TXT";
            std::string r(21, '\0');
            r[0] = static_cast<char>(name.size());
            name.copy(&r[1], name.size());
            reg += r;
        }
        qdtest::write_file(inst.dir / "qd3.qdx", reg);
        qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x09") + "c:\\texte\\" + "\x04" + "Text");
        // This run's activity record is there already, idle: rewriting it takes no new space.
        qdtest::write_file(inst.dir / "qd13.qdx", std::string(4, '\0'));
        inst.set_word(Cw::fil_exist, 3);
        inst.write_record();
    }
    std::vector<std::string> env(const std::string& root) const {
        return {"QDPC_DRIVES=C=" + root, "QDPC_VIRTUAL_CLOCK=1"};
    }
    // qdadmin ARGS, started through `through` (a user switch, a mount namespace) when given.
    qdtest::Ran admin(const std::vector<std::string>& args, const std::vector<std::string>& through = {},
                      const std::string& root = "") const {
        std::vector<std::string> argv = through;
        argv.push_back(qdtest::program("qdadmin"));
        argv.insert(argv.end(), args.begin(), args.end());
        return qdtest::run_program(argv, env(root.empty() ? inst.root.str() : root));
    }
    void hold(const std::string& dos_path, const char* mode) {
        ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                                 {"QDPC_DRIVES=C=" + inst.root.str()}));
        ASSERT_EQ(holder.ask("hold " + dos_path + " " + mode), "0");
    }
    std::string file(const char* name) const { return qdtest::read_file(inst.dir / name); }

    Installation inst;
    qdtest::ChildProcess holder;
};

struct Row {
    const char* cause;
    std::function<bool(List&)> make;   // false: the row cannot be made here (skipped)
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> says;     // each of these is in the message
    bool waits = false;                // the busy wait is the right answer here
    std::vector<std::string> through = {};
    bool on_tmpfs = false;             // run on a full disk of its own
};

// A full disk: a tmpfs in a mount namespace of qdadmin's own, the list copied
// onto it and every free block then taken.
std::vector<std::string> on_full_disk(const fs::path& mount, const fs::path& root) {
    std::string script = "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 9; cp -a \"$1\"/. \"$0\"/ || exit 9; "
                         "dd if=/dev/zero of=\"$0\"/fill bs=1k > /dev/null 2>&1; shift; exec \"$@\"";
    return {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, mount.string(), root.string()};
}

TEST(QdadminCauses, EachCauseIsToldWithItsFileAndItsCode) {
    const bool root = ::geteuid() == 0;
    const std::vector<Row> rows = {
        {"a missing file", [](List& l) { return fs::remove(l.inst.dir / "qd3.qdx"); },
         {"list", "C:\\QD"}, kFailure, {"C:\\QD\\qd3.qdx: open: file not found"}},
        {"a damaged control record",
         [](List& l) {
             qdtest::write_file(l.inst.dir / "qd1.qdx", std::string(50, '\0'));
             return true;
         },
         {"list", "C:\\QD"}, kFailure, {"C:\\QD\\qd1.qdx", "damaged"}},
        {"a damaged control record met by a change",
         [](List& l) {
             qdtest::write_file(l.inst.dir / "qd1.qdx", std::string(50, '\0'));
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kFailure, {"C:\\QD\\qd1.qdx: cannot be read (damaged)"}},
        {"a damaged users list",
         [](List& l) {
             qdtest::write_file(l.inst.dir / "qd12.qdx", std::string("\x07garbage"));
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kFailure, {"qd12.qdx: cannot be read (damaged)"}},
        {"a register shorter than the record counts",
         [](List& l) {
             fs::resize_file(l.inst.dir / "qd3.qdx", 21);
             return true;
         },
         {"list", "C:\\QD"}, kFailure, {"C:\\QD\\qd3.qdx: damaged"}},
        {"a host permission refusal",
         [root](List& l) {
             if (!root || ::access("/usr/sbin/runuser", X_OK) != 0) return false;
             for (const auto& e : fs::recursive_directory_iterator(l.inst.root.path()))
                 ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
             ::chmod(l.inst.root.path().c_str(), 0755);
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kFailure,
         {"qd13.qdx: open: access denied by the host (Permission denied)"}, false,
         {"/usr/sbin/runuser", "-u", "nobody", "--"}},
        {"a sharing violation held by a live process",
         [](List& l) {
             l.hold("C:\\QD\\QD1.QDX", "12");
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kRefused,
         {"waiting: another program holds a file", "stayed busy: another program held qd1.qdx"}, true},
        {"a full disk",
         [root](List&) { return root && ::access("/usr/bin/unshare", X_OK) == 0; },
         {"remove", "C:\\QD", "doc1.txt"}, kFailure,
         {"C:\\QD\\qdutmp.qdx: write: disk full", "nothing of the group under way was removed", "0 of 1 files removed"},
         false, {}, true},
        {"a list being changed by another program",
         [](List& l) {
             fs::rename(l.inst.dir / "qd7a.qdx", l.inst.dir / "qd7c.qdx");
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kRefused, {"being changed by another program (state letter c)"}, true},
        {"its own removal stopped at y, the register held by another program",
         [](List& l) {
             fs::rename(l.inst.dir / "qd7a.qdx", l.inst.dir / "qd7y.qdx");
             qdtest::write_file(l.inst.dir / "qdutmp.qdx", std::string("\x01\x00", 2));
             l.hold("C:\\QD\\QD3.QDX", "12");
             return true;
         },
         {"recover", "C:\\QD"}, kFailure,
         {"C:\\QD\\qd3.qdx: open: held open by another program (sharing violation)",
          "completed by the next start or qdadmin recover"}},
        {"a live removal of another run",
         [](List& l) {
             fs::rename(l.inst.dir / "qd7a.qdx", l.inst.dir / "qd7y.qdx");
             qdtest::write_file(l.inst.dir / "qdutmp.qdx", std::string("\x01\x00", 2));
             l.hold("C:\\QD\\QDUTMP.QDX", "22");
             return true;
         },
         {"recover", "C:\\QD"}, kRefused, {"busy: another run's removal is under way"}, true},
        {"this user's own left-over activity record in network mode",
         [](List& l) {
             l.inst.set_word(Cw::control_word, 0x0008);
             l.inst.write_record();
             qdtest::write_file(l.inst.dir / "qd12.qdx", Installation::users_list(login(), {login()}));
             qdtest::write_file(l.inst.dir / "qd13.qdx", std::string("\x88\x13\x01\x00", 4));   // 5000: the utility
             return true;
         },
         {"remove", "C:\\QD", "doc1.txt"}, kRefused,
         {"the activity record of " + login() + " is there without a sign of life", "give --yes",
          "such a qdutil then ends at its next menu key"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        List l;
        if (!r.make(l)) {
            std::printf("skipped (needs root and its tools): %s\n", r.cause);
            continue;
        }
        const std::string qd3 = l.file("qd3.qdx");
        qdtest::TempDir mount;
        qdtest::Ran ran = r.on_tmpfs ? l.admin(r.args, on_full_disk(mount.path(), l.inst.root.path()), mount.str())
                                     : l.admin(r.args, r.through);
        EXPECT_EQ(ran.exit_code, r.exit_code) << ran.output;
        for (const std::string& s : r.says) EXPECT_NE(ran.output.find(s), std::string::npos) << s << "\n" << ran.output;
        if (!r.waits) {
            EXPECT_EQ(ran.output.find("waiting"), std::string::npos) << ran.output;
        }
        EXPECT_EQ(l.file("qd3.qdx"), qd3) << "nothing was removed";
    }
}

TEST(QdadminCauses, TheOwnActivityRecordIsGoneOverWithYes) {
    List l;
    l.inst.set_word(Cw::control_word, 0x0008);
    l.inst.write_record();
    qdtest::write_file(l.inst.dir / "qd12.qdx", Installation::users_list(login(), {login()}));
    qdtest::write_file(l.inst.dir / "qd13.qdx", std::string("\x88\x13\x01\x00", 4));
    qdtest::Ran ran = l.admin({"remove", "--yes", "C:\\QD", "doc1.txt"});
    EXPECT_EQ(ran.exit_code, kDone) << ran.output;
    EXPECT_EQ(l.file("qd3.qdx")[0], '\0') << "doc1.txt is marked removed";
}

// Another process switches the letter a <-> b as fast as it can while
// qdadmin starts a change again and again: every run ends with a word, as
// done or as busy; none takes the list for one without a state file.
TEST(QdadminCauses, AnotherRunsLetterSwitchDuringTheSearchIsBusyNeverMissing) {
    List l;
    std::atomic<bool> stop{false};
    std::atomic<long> switches{0};
    std::thread switcher([&] {
        const fs::path a = l.inst.dir / "qd7a.qdx", b = l.inst.dir / "qd7b.qdx";
        std::error_code ec;
        while (!stop) {
            fs::rename(a, b, ec);
            fs::rename(b, a, ec);
            switches += 2;
        }
    });
    int done = 0, busy = 0;
    constexpr int kRuns = 60;
    for (int i = 0; i < kRuns; ++i) {
        qdtest::Ran ran = l.admin({"recover", "C:\\QD"});
        if (ran.exit_code == kDone) {
            EXPECT_NE(ran.output.find("nothing to complete"), std::string::npos) << ran.output;
            ++done;
        } else {
            EXPECT_EQ(ran.exit_code, kRefused) << ran.output;
            EXPECT_NE(ran.output.find("being changed by another program"), std::string::npos) << ran.output;
            ++busy;
        }
        EXPECT_EQ(ran.output.find("no index list"), std::string::npos) << ran.output;
    }
    stop = true;
    switcher.join();
    std::printf("%d runs while the letter switched %ld times: %d done, %d busy\n", kRuns, switches.load(), done,
                busy);
    EXPECT_EQ(done + busy, kRuns);
}

}  // namespace
