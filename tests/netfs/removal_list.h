// An index list of a few files on the first workstation, and what the tests
// across workstations do with it: qdadmin, qdcheck and qdutil started on a
// chosen workstation, a removal stopped at a chosen file operation, and the
// removal's state read from the list's files.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"
#include "testkit/removal_state.h"
#include "tools/run_program.h"
#include "workstations.h"

namespace qdtest {

inline constexpr int kListFiles = 8;          // DOC1.TXT ... DOC8.TXT in c:\texte\ (the ones removed: 1..6)
inline constexpr int kRemoved = 6;
inline constexpr uint16_t kRemovedBefore = 3;  // files_removed before the test
inline constexpr const char* kRemovePattern = "doc?.txt";   // matches 1..8; the test's own lists below
inline constexpr const char* kMenuPrompt = "Ihre Wahl (H = Hilfe, E = Ende):";

// `inst` (on the first workstation) in network mode, administrator
// `u.first`, users first and second, given to the host group: first owns
// every file, the root of drive C: is open to both, and first's qdadmin
// share on workstation 1 gives the list to the group, as a site does.
inline void share_with(const Workstations& w, Installation& inst, const HostUsers& u) {
    inst.set_word(qd::store::Cw::control_word, 0x0008);
    inst.write_record();
    write_file(inst.dir / "qd12.qdx", Installation::users_list(u.first, {u.first, u.second}));
    struct passwd* p = ::getpwnam(u.first.c_str());
    ASSERT_NE(p, nullptr);
    for (const auto& e : std::filesystem::recursive_directory_iterator(inst.root.path()))
        ASSERT_EQ(::lchown(e.path().c_str(), p->pw_uid, p->pw_gid), 0) << e.path();
    ASSERT_EQ(::chown(inst.root.path().c_str(), p->pw_uid, p->pw_gid), 0);
    ::chmod(inst.root.path().c_str(), 0755);
    Ran r = run_program(HostUsers::as(u.first, {program("qdadmin"), "share", "C:\\QD", u.group}),
                        {"QDPC_DRIVES=C=" + w.on(0, inst.root.path()).string(), "QDPC_VIRTUAL_CLOCK=1"});
    EXPECT_EQ(r.exit_code, 0) << "qdadmin share:\n" << r.output;
}

class RemovalList {
public:
    explicit RemovalList(const Workstations& w) : w_(w) {
        std::string table = std::string("\x09") + "c:\\texte\\" + "\x04" + "Text";
        std::string reg;
        for (int k = 1; k <= kListFiles; ++k) {
            std::string name = "DOC" + std::to_string(k) + ".TXT";
            std::string r(21, '\0');
            r[0] = static_cast<char>(name.size());
            name.copy(&r[1], name.size());
            reg += r;
        }
        write_file(inst.dir / "qd3.qdx", reg);
        write_file(inst.dir / "qd4.qdx", table);
        inst.set_word(qd::store::Cw::fil_exist, kListFiles);
        inst.set_word(qd::store::Cw::files_removed, kRemovedBefore);
        inst.write_record();
    }

    // The names removed: DOC1 .. DOC6.
    static std::vector<std::string> names() {
        std::vector<std::string> n;
        for (int k = 1; k <= kRemoved; ++k) n.push_back("doc" + std::to_string(k) + ".txt");
        return n;
    }

    // The environment of a program on workstation `ws`: the drive map, the
    // virtual clock unless the waits must take their real time, and more.
    std::vector<std::string> env(size_t ws, bool real_clock = false, std::vector<std::string> more = {}) const {
        std::vector<std::string> e = {"QDPC_DRIVES=C=" + w_.on(ws, inst.root.path()).string()};
        if (!real_clock) e.push_back("QDPC_VIRTUAL_CLOCK=1");
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    Ran admin(size_t ws, std::vector<std::string> args, std::vector<std::string> more = {}, bool real_clock = false) const {
        args.insert(args.begin(), program("qdadmin"));
        return run_program(HostUsers::as(user(ws), args), env(ws, real_clock, std::move(more)));
    }

    // The programs of workstation `ws` run as host user `login` from now on.
    void run_as(size_t ws, const std::string& login) {
        if (users_.size() <= ws) users_.resize(ws + 1);
        users_[ws] = login;
    }
    std::string user(size_t ws) const { return ws < users_.size() ? users_[ws] : ""; }

    // The list shared by the host group of `u` (share_with below); first's
    // programs on workstation 1 from then on.
    void share_with(const HostUsers& u) {
        qdtest::share_with(w_, inst, u);
        run_as(0, u.first);
    }
    Ran remove(size_t ws, std::vector<std::string> more = {}) const {
        // --yes: in network mode a killed run leaves this user's activity record.
        std::vector<std::string> args = {"remove", "--yes", "C:\\QD"};
        for (const std::string& n : names()) args.push_back(n);
        return admin(ws, args, std::move(more));
    }
    Ran recover(size_t ws, bool real_clock = false) const { return admin(ws, {"recover", "C:\\QD"}, {}, real_clock); }
    // qdcheck on workstation `ws` finds the list sound.
    void sound(size_t ws) const {
        Ran check = run_program(HostUsers::as(user(ws), {program("qdcheck"), "C:\\QD"}), env(ws));
        EXPECT_EQ(check.exit_code, 0) << "qdcheck on workstation " << ws + 1 << ":\n" << check.output;
    }
    Launch qdutil(size_t ws, bool real_clock = false) const {
        Launch l = inst.qdutil();
        std::vector<std::string> argv = {l.program};
        argv.insert(argv.end(), l.args.begin(), l.args.end());
        argv = HostUsers::as(user(ws), argv);
        l.program = argv[0];
        l.args.assign(argv.begin() + 1, argv.end());
        l.env.clear();
        for (const std::string& e : env(ws, real_clock)) {
            size_t eq = e.find('=');
            l.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
        }
        l.directory = w_.on(ws, inst.root.path()).string();
        return l;
    }
    // qdutil started on workstation `ws` up to its menu and left again.
    void start_and_leave_qdutil(size_t ws) const {
        Terminal t;
        ASSERT_TRUE(t.start(qdutil(ws)));
        ASSERT_TRUE(t.wait_for_text(kMenuPrompt, 20000)) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit(20000));
        EXPECT_EQ(t.exit_code(), 0);
    }

    RemovalState state() const { return read_removal_state(inst.dir); }
    // The removal is done: DOC1..DOC6 marked, DOC7 and DOC8 not, each counted once, letter a.
    void removed_once() const {
        RemovalState s = state();
        std::vector<bool> want(kListFiles, false);
        for (int k = 0; k < kRemoved; ++k) want[static_cast<size_t>(k)] = true;
        EXPECT_EQ(s.marked, want) << describe(s);
        EXPECT_EQ(s.files_removed, kRemovedBefore + kRemoved) << describe(s);
        EXPECT_EQ(s.letter, "a") << describe(s);
        EXPECT_FALSE(s.list || s.count) << describe(s);
    }
    int marks() const {
        int n = 0;
        for (bool m : state().marked) n += m;
        return n;
    }

    // qdadmin remove on workstation `ws`, stopped by itself (SIGSTOP) before
    // its file operation `at`; its pid, or -1.
    pid_t stopped_remove(size_t ws, uint32_t at) const {
        std::vector<std::string> e = env(ws, true, {"QDPC_STOP_AT_FILE_OP=" + std::to_string(at)});
        std::vector<std::string> args = {program("qdadmin"), "remove", "C:\\QD"};
        for (const std::string& n : names()) args.push_back(n);
        args = HostUsers::as(user(ws), args);
        pid_t pid = ::fork();
        if (pid == 0) {
            for (const std::string& v : e) ::putenv(const_cast<char*>((new std::string(v))->c_str()));
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
            ADD_FAILURE() << "qdadmin remove did not stop at file operation " << at;
            return -1;
        }
        return pid;
    }

    // What stops qdadmin remove at its file operation `n`: a kill there, or
    // with `fail` its `n`th write failing as on a full disk (the run gives up and ends).
    static std::vector<std::string> stop_at(uint32_t n, bool fail = false) {
        if (fail) return {"QDPC_FAIL_AT_FILE_OP=" + std::to_string(n), "QDPC_FAIL_ERROR=disk-full"};
        return {"QDPC_KILL_AT_FILE_OP=" + std::to_string(n)};
    }
    // The first file operation of qdadmin remove at which it stops (as
    // stop_at says) with the letter y and `marked` records marked.
    uint32_t operation_with_marks(int marked, bool fail = false) {
        const std::string reg = read_file(inst.dir / "qd3.qdx"), rec = read_file(inst.dir / "qd1.qdx");
        uint32_t found = 0;
        // A failed write the run passes over lets it go through; five in a
        // row are past its last write.
        for (uint32_t n = 1, through = 0; n < 200 && found == 0; ++n) {
            const int code = remove(0, stop_at(n, fail)).exit_code;
            if (!fail && code != -1) break;   // through before operation n
            if (fail && (through = code == 0 ? through + 1 : 0) == 5) break;
            RemovalState s = state();
            if (s.letter == "y" && marks() == marked) found = n;
            // Back to the start: the register, the record, the letter a, no list.
            write_file(inst.dir / "qd3.qdx", reg);
            write_file(inst.dir / "qd1.qdx", rec);
            for (const char* f : {"qd7y.qdx", "qd7v.qdx", "qdutmp.qdx", "qdutcnt.qdx"}) std::filesystem::remove(inst.dir / f);
            write_file(inst.dir / "qd7a.qdx", "");
            // The state file its list's owner's again, as the removal left it,
            // and the group's where the list is shared.
            struct stat dir;
            const std::string state_file = (inst.dir / "qd7a.qdx").string();
            if (::stat(inst.dir.c_str(), &dir) != 0 || ::chown(state_file.c_str(), dir.st_uid, dir.st_gid) != 0 ||
                ::chmod(state_file.c_str(), (dir.st_mode & S_ISGID) ? 0664 : 0644) != 0)
                ADD_FAILURE() << "the state file could not be given back to the list's owner";
        }
        return found;
    }

    Installation inst;

private:
    const Workstations& w_;
    std::vector<std::string> users_;   // the host user of each workstation's programs; empty: the test's
};

inline std::string host_login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

}  // namespace qdtest
