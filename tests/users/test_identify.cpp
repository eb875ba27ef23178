// User identification: the name sources in their order, cleaning and
// comparing names, the administrator check, and the start as a whole.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "users/identify.h"
#include "users/names.h"
#include "users_fixture.h"

namespace {

namespace u = qd::users;
using qdtest::users_bytes;

// The name sources are passed as plain functions without arguments, so a test sets what they
// return through these globals. The values stay until the next assignment, also from one test to
// the next.
std::string g_shell, g_machine;
std::string shell_source() { return g_shell; }
std::string machine_source() { return g_machine; }
const u::NameSources kTestSources{&shell_source, &machine_source};

TEST(UserNames, CleaningAndComparing) {
    // The explicit length of 12 keeps the NUL and the blank behind it in the input. Control
    // characters vanish even inside the name, where the \r splits "an" and "na", while blanks go
    // only at the ends.
    EXPECT_EQ(u::clean_name(std::string(" \tan\rna\n\v\f\0 ", 12)), "anna");
    EXPECT_EQ(u::clean_name(std::string("bob\0\0\0", 6)), "bob");
    EXPECT_TRUE(u::same_name("J\x81rgen", " J\x9Argen\t"));     // ü and Ü
    EXPECT_TRUE(u::same_name("\x84" "rger", "\x8E" "RGER"));    // ä and Ä
    // Comparison works byte by byte after folding case: one byte never equals two letters, and in
    // the next check an extra character at the end makes the names differ.
    EXPECT_FALSE(u::same_name("\xE1", "ss"));
    EXPECT_FALSE(u::same_name("\x82", "\x90" "x"));
    EXPECT_TRUE(u::same_name("\x82", "\x90"));                  // é and É
    // An inner blank is part of the name and is not dropped like those at the ends.
    EXPECT_FALSE(u::same_name("a b", "ab"));
}

TEST(UserNames, NetworkShellIsTheHostLoginWhateverTheEnvironmentSays) {
    struct passwd* p = ::getpwuid(::geteuid());
    ASSERT_NE(p, nullptr);
    ::setenv("USER", "somebody-else", 1);
    ::setenv("LOGNAME", "somebody-else", 1);
    // Both variables now hold a wrong name, so a login taken from the environment would fail here.
    // The expected name belongs to the effective user ID.
    EXPECT_EQ(dos::network_shell_login(), p->pw_name);
    EXPECT_FALSE(dos::machine_name().empty());
}

// The order is shell, machine, prompt, and a source that returns nothing passes on to the next.
// With DOS 2 the machine source is skipped although it would return "pc1", so the typed "ed" wins.
TEST(UserIdentification, NameSourcesInTheirOrder) {
    struct Case {
        const char* name;
        bool network;
        std::string shell, machine, typed;
        uint8_t dos_major;
        std::string result;
    } cases[] = {
        {"network mode off", false, "bob", "pc1", "", 6, "single operator"},
        {"the shell first, cleaned", true, std::string("carla\0\0\0\0", 9), "pc1", "", 6, "carla"},
        {"the machine name next", true, "", " pc1 ", "", 6, "pc1"},
        {"the prompt last", true, "", "", "  Dora \r", 6, "Dora"},
        {"DOS 2 has no machine name", true, "", "pc1", "ed\r", 2, "ed"},
        {"a typed line keeps 100 characters", true, "", "", std::string(120, 'x') + "\r", 6, std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::UsersIndex ix(c.network);
        dos::Settings s = qdtest::test_settings(ix.root);
        // The version must be in the settings before configure receives them, because it decides
        // whether the machine name is asked for.
        s.dos_major = c.dos_major;
        dos::configure(s);
        dos::script_keys(c.typed);
        g_shell = c.shell, g_machine = c.machine;
        u::UserRun run;
        EXPECT_EQ(u::announce_user_name(ix.fs, ix.ss, ix.path, run, kTestSources), qd::kStatusOk);
        EXPECT_EQ(run.own_user, c.result);
        EXPECT_EQ(run.switches.network_mode, c.network);
    }
}

// The slot is the user's position counted from 0: chef stands behind anna and gets 1. A name that
// matches the administrator field but has no user entry gives kStatusNotFound, unlike a wrong
// name, which gives kStatusBadAdministrator.
TEST(UserIdentification, AdministratorCheck) {
    const std::string list = users_bytes("Chef", {{"anna", "\x01"}, {"chef", "\x01"}}, {"Alle"});
    struct Case {
        const char* name;
        std::string bytes;
        char letter;
        std::string user;
        qd::Status status;
        uint16_t slot;
    } cases[] = {
        {"the administrator", list, 'a', " CHEF ", qd::kStatusOk, 1},
        {"not the administrator", list, 'a', "anna", qd::kStatusBadAdministrator, 0},
        {"an empty name", list, 'a', "", qd::kStatusBadAdministrator, 0},
        {"the administrator missing from the users", users_bytes("Chef", {{"anna", ""}}, {}), 'a', "chef", qd::kStatusNotFound, 0},
        {"the list being replaced", list, 'n', "chef", qd::kStatusGroupsRenewing, 0},
        {"no list", "", 'a', "chef", qd::kStatusReported, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::UsersIndex ix;
        // Empty bytes mean that no file is written at all, so this case tests a missing list and
        // not one of length zero.
        if (!c.bytes.empty()) ix.write_list(c.bytes);
        ix.set_letter(c.letter);
        uint16_t slot = 0;
        EXPECT_EQ(u::administrator_check(ix.fs, ix.ss, ix.path, c.user, slot), c.status);
        EXPECT_EQ(slot, c.slot);
    }
}

TEST(UserIdentification, StartRegistersTheAdministratorsSlot) {
    qdtest::UsersIndex ix(true);
    ix.write_list(users_bytes("carla", {{"anna", "\x01"}, {"carla", "\x01"}}, {"Alle"}));
    dos::script_keys("");
    // The machine name can keep whatever an earlier test left in it, because a shell name is taken
    // first.
    g_shell = "carla";
    u::UserRun run;
    ASSERT_EQ(u::identify_user_at_start(ix.fs, ix.ss, ix.path, run, kTestSources), qd::kStatusOk);
    EXPECT_EQ(run.activity.own_slot, 1);
    EXPECT_EQ(ix.fs.user_name, "carla");
    // The length of 8 is needed because the expected bytes begin with NULs, which would otherwise
    // end the string at once.
    EXPECT_EQ(qdtest::read_file(ix.dir / "qd13.qdx"), std::string("\0\0\0\0\x88\x13\x01\x00", 8));
    // A single PC: "default operator" must be the administrator.
    qdtest::UsersIndex single;
    single.write_list(users_bytes("default operator", {{"default operator", "\x01"}}, {"Alle"}));
    u::UserRun one;
    // The key script is still empty and network mode is off, so the start must get by without a
    // typed name.
    ASSERT_EQ(u::identify_user_at_start(single.fs, single.ss, single.path, one, kTestSources), qd::kStatusOk);
    EXPECT_EQ(one.own_user, "default operator");
}

}  // namespace
