// qdutil in a pseudo-terminal on a network demo installation with two index
// lists, the main one and a sub index list made through menu G: the user and
// group editor of the configuration menu adds a user (to both lists), a
// group, the user as its member, then deletes the membership and the group;
// after each step the users lists on disk hold what the screen showed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "testkit/system_log.h"
#include "qdutil_installation.h"
#include "testkit/temp_dir.h"

namespace {

using qdtest::Launch;
using qdtest::Terminal;
namespace fsys = std::filesystem;

std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

bool main_menu_shown(const Terminal& t) {
    return t.contains("L  Liste der indizierten Dateien") && t.contains("Ihre Wahl (H = Hilfe, E = Ende):");
}

// A network installation laid out by qdsetup from one letter.
struct NetworkDemo : qdtest::Installation {
    NetworkDemo()
        : Installation(qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren, vielen Dank.\r\n"}}, true)) {}
    fsys::path sub = root.path() / "unter";   // made by qdutil: lower case

    // real_clock: messages stay their 2 seconds, so the terminal can see them.
    // With `system_log`, the system log goes to that socket.
    bool start(Terminal& t, bool real_clock = false, const std::string& system_log = "") const {
        return start_as(t, {"C:\\QD"}, root.path(), real_clock, system_log);
    }
    // Started with `args` in the host directory `in`.
    bool start_as(Terminal& t, std::vector<std::string> args, const fsys::path& in, bool real_clock = false,
                  const std::string& system_log = "") const {
        Launch l = qdutil(std::move(args));
        if (real_clock) l.env.pop_back();
        if (!system_log.empty()) l.env.emplace_back("QDPC_SYSTEM_LOG", system_log);
        l.directory = in.string();
        return t.start(l) && t.wait_until([&] { return t.exited() || main_menu_shown(t); }, 10000) && !t.exited();
    }
    // qd12.qdx read by its layout: offsets 32 and 34 end the users and the
    // groups; a user is a length, the name, a count and its group numbers.
    struct Users {
        std::vector<std::pair<std::string, std::vector<int>>> users;
        std::vector<std::string> groups;
    };
    static Users users_of(const fsys::path& d) {
        const std::string b = qdtest::read_file(d / "qd12.qdx");
        Users f;
        EXPECT_GE(b.size(), 36u) << d;
        if (b.size() < 36) return f;
        auto byte = [&](size_t at) { return at < b.size() ? static_cast<uint8_t>(b[at]) : 0; };
        const size_t users_end = byte(32) | (byte(33) << 8), groups_end = byte(34) | (byte(35) << 8);
        EXPECT_LE(groups_end, b.size()) << d;
        size_t at = 36;
        while (at < users_end && at < b.size()) {
            size_t n = byte(at);
            std::string name = b.substr(at + 1, n);
            size_t k = byte(at + 1 + n);
            std::vector<int> groups;
            for (size_t i = 0; i < k; i++) groups.push_back(byte(at + 2 + n + i));
            f.users.push_back({name, groups});
            at += 2 + n + k;
        }
        EXPECT_EQ(at, users_end) << d;
        while (at < groups_end && at < b.size()) {
            f.groups.push_back(b.substr(at + 1, byte(at)));
            at += 1 + byte(at);
        }
        return f;
    }
    // The group numbers of `user` in the list of `d`; {-1} when the user is not there.
    static std::vector<int> groups_of(const fsys::path& d, const std::string& user) {
        for (const auto& [name, groups] : users_of(d).users)
            if (name == user) return groups;
        return {-1};
    }
    static bool has_group(const fsys::path& d, const std::string& group) {
        auto g = users_of(d).groups;
        return std::find(g.begin(), g.end(), group) != g.end();
    }
};

// Waits for `text`, then types `keys`.
#define STEP(t, text, keys)                                          \
    do {                                                             \
        ASSERT_TRUE((t).wait_for_text(text)) << (t).screen_text();   \
        (t).type(keys);                                              \
    } while (0)

// The main index list is known by its directory, however the start names
// it: the users editor is offered (text 361) and M opens it.
TEST(QdutilUsers, TheMainIndexListIsKnownHoweverItIsNamed) {
    const std::string me = login();
    ASSERT_FALSE(me.empty());
    NetworkDemo demo;
    ASSERT_TRUE(demo.set_up_ok());
    fsys::create_directories(demo.root.path() / "docs" / "tief");
    const struct {
        const char* what;
        std::vector<std::string> args;
        fsys::path in;
    } cases[] = {
        {"no argument, in its directory", {}, demo.dir},
        {"small letters, from the root", {"c:\\qd"}, demo.root.path()},
        {"relative to the current directory", {"..\\..\\QD"}, demo.root.path() / "docs" / "tief"},
        {"the drive's current directory", {"C:"}, demo.dir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t;
        ASSERT_TRUE(demo.start_as(t, c.args, c.in)) << t.screen_text();
        t.type("C");
        STEP(t, "G  Benutzer und Gruppen (nur im Netz)", "G");
        STEP(t, "M  Benutzer bearbeiten", "M");
        ASSERT_TRUE(t.wait_for_text("0: " + me)) << t.screen_text();
        t.type("E");
        STEP(t, "C  Gruppen bearbeiten", "E");
        ASSERT_TRUE(t.wait_until([&] { return !t.contains("C  Gruppen bearbeiten"); })) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_until([&] { return main_menu_shown(t); })) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit());
    }
}

TEST(QdutilUsers, AddUserGroupMemberThenDeleteMemberAndGroup) {
    const std::string me = login();
    ASSERT_FALSE(me.empty());
    NetworkDemo demo;
    ASSERT_TRUE(demo.set_up_ok());
    {
        // The sub index list, with this user as its administrator; its line in the system log.
        Terminal t;
        qdtest::SystemLog made;
        ASSERT_TRUE(demo.start(t, false, made.path())) << t.screen_text();
        t.type("G");
        STEP(t, "Verzeichnis der neuen Indexliste:", "c:\\unter\r");
        ASSERT_TRUE(t.wait_until([&] { return t.contains("ist angelegt.") || t.contains("Administrator"); }))
            << t.screen_text();
        if (!t.contains("ist angelegt.")) {
            t.type(me + "\r");
            ASSERT_TRUE(t.wait_for_text("ist angelegt.")) << t.screen_text();
        }
        std::vector<std::string> lines = made.lines(5000);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("]: sub-list list=c:\\unter\\ "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" administrator=" + me + " result=done"), std::string::npos) << lines[0];
        t.type("E");
        ASSERT_TRUE(t.wait_until([&] { return main_menu_shown(t); })) << t.screen_text();
        t.type("E");
        ASSERT_TRUE(t.wait_exit());
    }
    const std::string reg = qdtest::read_file(demo.dir / "qd8.qdx");
    ASSERT_NE(reg.find("c:\\qd\\"), std::string::npos) << reg;
    ASSERT_NE(reg.find("c:\\unter\\"), std::string::npos) << reg;
    ASSERT_TRUE(NetworkDemo::has_group(demo.sub, "Alle"));

    Terminal t;
    qdtest::SystemLog log;
    ASSERT_TRUE(demo.start(t, true, log.path())) << t.screen_text();
    t.type("C");
    STEP(t, "G  Benutzer und Gruppen (nur im Netz)", "G");
    STEP(t, "M  Benutzer bearbeiten", "M");

    // A user, in both index lists and there a member of "Alle".
    STEP(t, "0: " + me, "I");
    STEP(t, "Name des Benutzers:", "anna\r");
    ASSERT_TRUE(t.wait_for_text("1: anna")) << t.screen_text();
    for (const fsys::path& d : {demo.dir, demo.sub}) {
        SCOPED_TRACE(d.string());
        auto g = NetworkDemo::users_of(d).groups;
        ASSERT_FALSE(g.empty());
        int alle = static_cast<int>(std::find(g.begin(), g.end(), "Alle") - g.begin()) + 1;
        EXPECT_EQ(NetworkDemo::groups_of(d, "anna"), std::vector<int>{alle});
    }

    // A group, in the main list only.
    t.type("E");
    STEP(t, "C  Gruppen bearbeiten", "C");
    STEP(t, "0: Alle", "I");
    STEP(t, "Name der neuen Gruppe:", "Projekt\r");
    ASSERT_TRUE(t.wait_for_text("1: Projekt")) << t.screen_text();
    EXPECT_EQ(NetworkDemo::users_of(demo.dir).groups, (std::vector<std::string>{"Alle", "Projekt"}));
    EXPECT_FALSE(NetworkDemo::has_group(demo.sub, "Projekt"));

    // The user as its member.
    t.type("1\r");
    STEP(t, "Projekt", "I");
    STEP(t, "Name des Benutzers:", "anna\r");
    ASSERT_TRUE(t.wait_for_text("0: anna")) << t.screen_text();
    EXPECT_EQ(NetworkDemo::groups_of(demo.dir, "anna"), (std::vector<int>{1, 2}));

    // The membership deleted.
    t.type("D");
    STEP(t, "Sind Sie sicher? j/n", "j");
    ASSERT_TRUE(t.wait_until([&] { return !t.contains("0: anna"); })) << t.screen_text();
    EXPECT_EQ(NetworkDemo::groups_of(demo.dir, "anna"), (std::vector<int>{1}));

    // The group deleted; the first group stays whatever is asked.
    t.type("E");
    ASSERT_TRUE(t.wait_for_text("1: Projekt")) << t.screen_text();
    t.type("1D");
    STEP(t, "Sind Sie sicher? j/n", "j");
    ASSERT_TRUE(t.wait_until([&] { return !t.contains("1: Projekt"); })) << t.screen_text();
    EXPECT_EQ(NetworkDemo::users_of(demo.dir).groups, (std::vector<std::string>{"Alle"}));
    EXPECT_EQ(NetworkDemo::groups_of(demo.dir, "anna"), (std::vector<int>{1}));

    t.type("0D");
    ASSERT_TRUE(t.wait_for_text("Die erste Gruppe kann nicht gel\xC3\xB6scht werden.")) << t.screen_text();
    EXPECT_EQ(NetworkDemo::users_of(demo.dir).groups, (std::vector<std::string>{"Alle"}));

    // Out through the start screen and the configuration menu.
    t.type("E");
    STEP(t, "C  Gruppen bearbeiten", "E");
    ASSERT_TRUE(t.wait_until([&] { return !t.contains("C  Gruppen bearbeiten"); })) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_until([&] { return main_menu_shown(t); })) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
    for (const fsys::path& d : {demo.dir, demo.sub}) EXPECT_TRUE(fsys::exists(d / "qd7a.qdx")) << d;

    // Each change is one line of the system log, in the order made.
    std::vector<std::string> what;
    for (const std::string& line : log.lines(5000)) {
        std::string text = line.substr(line.find("]: ") + 3);
        what.push_back(text.substr(0, text.find(" list=")) + " |" +
                       (text.find(" name=anna") != std::string::npos ? " name=anna" : "") +
                       (text.find(" user=anna") != std::string::npos ? " user=anna" : "") +
                       (text.find(" group=Projekt") != std::string::npos ? " group=Projekt" : "") +
                       text.substr(text.find(" result=")));
    }
    EXPECT_EQ(what, (std::vector<std::string>{"user add | name=anna result=done", "group add | group=Projekt result=done",
                                             "member add | user=anna group=Projekt result=done",
                                             "member delete | user=anna group=Projekt result=done",
                                             "group delete | group=Projekt result=done"}));
}

}  // namespace
