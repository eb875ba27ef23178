// Two host users on one index list in network mode: each is identified by
// the login the operating system gives the process, whatever its
// environment says, and only the administrator named in the users list gets
// past the start; two users of one host group share a list that qdsetup
// --group laid out, each writing what the other made. Needs root (to create
// the users and the group); skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vector>

#include "harness.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"
#include "tools/run_program.h"

namespace {

using qdtest::Installation;
using qdtest::Terminal;

// Names of this process's own, so that two test runs on one machine do not
// take each other's users away.
const std::string kAdmin = "qdta" + std::to_string(::getpid());
const std::string kOther = "qdto" + std::to_string(::getpid());

class HostUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to create two host users";
        if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/runuser", X_OK) != 0)
            GTEST_SKIP() << "needs useradd and runuser";
        for (const std::string& u : {kAdmin, kOther}) {
            remove_user(u);
            ASSERT_EQ(std::system((std::string("useradd -M -s /bin/sh ") + u).c_str()), 0);
        }
        made_ = true;
    }
    void TearDown() override {
        if (!made_) return;
        for (const std::string& u : {kAdmin, kOther}) remove_user(u);
    }
    bool made_ = false;
    // A user that is not there is nothing to remove.
    static void remove_user(const std::string& u) {
        if (std::system(("userdel " + u + " > /dev/null 2>&1").c_str()) != 0) return;
    }
};

// qdutil as `user`, with an environment that names the other one.
qdtest::Launch as_user(const Installation& inst, const std::string& user, const std::string& claimed) {
    qdtest::Launch l;
    l.program = "/usr/sbin/runuser";
    l.args = {"-u", user, "--", qdtest::program("qdutil"), "C:\\QD"};
    l.env = inst.env();
    l.env.push_back({"USER", claimed});
    l.env.push_back({"LOGNAME", claimed});
    l.directory = inst.root.str();
    return l;
}

TEST_F(HostUsers, EachIsHimselfAndOnlyTheAdministratorStarts) {
    Installation inst;
    inst.set_word(qd::store::Cw::control_word, 0x0008);
    inst.write_record();
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(kAdmin, {kAdmin, kOther}));
    // Both users work in the directory.
    for (const auto& e : std::filesystem::recursive_directory_iterator(inst.root.path()))
        ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
    ::chmod(inst.root.path().c_str(), 0777);

    {
        SCOPED_TRACE("the other user, claiming the administrator's name");
        Terminal t;
        ASSERT_TRUE(t.start(as_user(inst, kOther, kAdmin)));
        ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
        EXPECT_EQ(t.exit_code(), 0);
        EXPECT_TRUE(t.contains(std::string("Ihr Benutzername lautet:  \"") + kOther + "\"")) << t.screen_text();
        EXPECT_TRUE(t.contains("Ungültiger Administrator Name angegeben.")) << t.screen_text();
        EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx"), "") << "a refused start registers nothing";
    }
    {
        SCOPED_TRACE("the administrator, claiming the other's name");
        Terminal t;
        ASSERT_TRUE(t.start(as_user(inst, kAdmin, kOther)));
        ASSERT_TRUE(t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 10000)) << t.screen_text();
        EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx").substr(0, 2), std::string("\x88\x13", 2));
        t.type("e");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 0);
    }
}

// Two users of one host group, neither the owner of the list, which root
// laid out with qdsetup --network --group. Only the administrator named in
// the users list may change the list, so the users take turns at it: the
// test names the next one administrator (the header of qd12.qdx, rewritten
// in place as root, which changes neither its owner nor its mode). Each runs
// with the umask 022 that most logins have.
class GroupUsers : public ::testing::Test {
protected:
    const std::string group = "qdtg" + std::to_string(::getpid());
    const std::string first = "qdtf" + std::to_string(::getpid());
    const std::string second = "qdts" + std::to_string(::getpid());

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to create a group and two host users";
        if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/groupadd", X_OK) != 0 ||
            access("/usr/sbin/runuser", X_OK) != 0)
            GTEST_SKIP() << "needs groupadd, useradd and runuser";
        remove_all();
        ASSERT_EQ(std::system(("groupadd " + group).c_str()), 0);
        made_ = true;
        for (const std::string& u : {first, second})
            ASSERT_EQ(std::system(("useradd -M -s /bin/sh -G " + group + " " + u).c_str()), 0);
    }
    void TearDown() override {
        if (made_) remove_all();
    }
    // Each of them may be missing (a run before this one that ended early, or
    // none): a failed userdel or groupdel is no failure here.
    void remove_all() {
        int missing = 0;
        for (const std::string& u : {first, second})
            missing += std::system(("userdel " + u + " > /dev/null 2>&1").c_str()) != 0;
        missing += std::system(("groupdel " + group + " > /dev/null 2>&1").c_str()) != 0;
        (void)missing;
    }

    // `program` of the build run as `user`, under umask 022.
    std::vector<std::string> as(const std::string& user, const std::string& program) const {
        return {"/usr/sbin/runuser", "-u", user, "--", "/bin/sh", "-c", "umask 022; exec \"$0\" \"$@\"",
                qdtest::program(program)};
    }
    qdtest::Ran admin(const std::string& user, const std::vector<std::string>& args) const {
        std::vector<std::string> argv = as(user, "qdadmin");
        argv.insert(argv.end(), args.begin(), args.end());
        return qdtest::run_program(argv, {"QDPC_DRIVES=C=" + inst.root.str(), "QDPC_VIRTUAL_CLOCK=1"}, true);
    }
    // Starts qdutil as `user`: the menu, then E.
    void start_utility(const std::string& user) const {
        Terminal t;
        qdtest::Launch l;
        std::vector<std::string> argv = as(user, "qdutil");
        l.program = argv[0];
        l.args.assign(argv.begin() + 1, argv.end());
        l.args.push_back("C:\\QD");
        l.env = inst.env();
        l.directory = inst.root.str();
        ASSERT_TRUE(t.start(l));
        ASSERT_TRUE(t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 10000)) << t.screen_text();
        t.type("e");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 0);
    }
    // What every turn does: a start, a removal, a label and a users change.
    void turn(const std::string& user, const std::string& removed, const std::string& label,
              const std::string& new_user) const {
        SCOPED_TRACE(user);
        start_utility(user);
        qdtest::Ran r = admin(user, {"remove", "c:\\qd\\", removed});
        EXPECT_EQ(r.exit_code, 0) << r.output << r.error;
        r = admin(user, {"label", "c:\\qd\\", "c:\\qd\\texte\\", label});
        EXPECT_EQ(r.exit_code, 0) << r.output << r.error;
        r = admin(user, {"user", "add", "c:\\qd\\", new_user});
        EXPECT_EQ(r.exit_code, 0) << r.output << r.error;
        r = admin(user, {"list", "--removed", "c:\\qd\\"});
        size_t at = r.output.find("\t" + removed + "\t");
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(r.output.find('\n', at) - 8, 8), "\tremoved") << r.output;
        EXPECT_NE(r.output.find("\tc:\\qd\\texte\\\t" + label + "\t"), std::string::npos) << r.output;
    }

    qdtest::Installation inst{qdtest::Empty{}};
    bool made_ = false;
};

TEST_F(GroupUsers, EachChangesTheListAndTheOtherThenStartsAndChangesItToo) {
    ::chmod(inst.root.path().c_str(), 0755);
    qdtest::Ran r = qdtest::run_program({qdtest::program("qdsetup"), "--network", "--admin", first, "--group", group,
                                         "--demo", qdtest::source_path("data/demo-docs"), inst.dir.string()},
                                        {"QDPC_DRIVES=C=" + inst.root.str()});
    ASSERT_EQ(r.exit_code, 0) << r.output;

    turn(first, "LIESMICH.TXT", "Erste", second);
    qdtest::hand_over_to(inst, second);
    turn(second, "EDV.TXT", "Zweite", "dritte");
    qdtest::hand_over_to(inst, first);
    turn(first, "ABSAGE.TXT", "Dritte", "vierte");

    r = qdtest::run_program({qdtest::program("qdcheck"), "c:\\qd\\"}, {"QDPC_DRIVES=C=" + inst.root.str()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(": sound"), std::string::npos) << r.output;
}

}  // namespace
