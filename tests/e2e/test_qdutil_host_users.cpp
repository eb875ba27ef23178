// Two host users on one index list in network mode: each is identified by
// the login the operating system gives the process, whatever its
// environment says, and only the administrator named in the users list gets
// past the start. Needs root (to create the users); skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "qdutil_installation.h"
#include "testkit/programs.h"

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

}  // namespace
