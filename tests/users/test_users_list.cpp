// The users and groups file: its operations on real files, the bytes they
// leave, the state letter around every change, and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/messages.h"
#include "store/users_file.h"
#include "users/names.h"
#include "users/users_list.h"
#include "users_fixture.h"

namespace {

using qdtest::users_bytes;
using qdtest::word_at;
namespace u = qd::users;

// No administrator name, no users and no groups: just the header of 36 bytes, whose last two
// words, at 32 and 34, are the users end and the groups end.
const std::string kEmpty = users_bytes("", {}, {});

TEST(UsersList, AddingToAnEmptyListGivesBothOffsets) {
    qdtest::UsersIndex ix;
    ix.write_list(kEmpty);
    ASSERT_EQ(u::add_user(ix.fs, ix.ss, ix.path, "anna"), qd::kStatusOk);
    std::string b = ix.list();
    // The new entry takes the four letters of "anna" and two more bytes, so the users end moves
    // from 36 to 42. The groups end has to move along even though there are no groups, or it would
    // lie before the users end.
    EXPECT_EQ(word_at(b, 32), 36 + 4 + 2);
    EXPECT_EQ(word_at(b, 34), 36 + 4 + 2);
    EXPECT_EQ(b, users_bytes("", {{"anna", ""}}, {}));
    EXPECT_EQ(ix.letter(), 'a');
    EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
}

// Each case runs one operation on the same base list and compares the whole file. Deleting group 2
// renumbers the ones above it, so anna's 1, 2, 3 becomes 1, 2 and bert's 3 becomes 2. A new
// membership is appended, not sorted in: bert's 3 becomes 3, 2. Removing a membership that does
// not exist counts as success.
TEST(UsersList, ChangesLeaveTheExpectedBytes) {
    // Bytes behind the groups end belong to no entry, and every change must carry them over as
    // they are.
    const std::string trailer = "\x01\x02tail";
    const std::string base = users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01\x02\x03"}, {"bert", "\x03"}},
                                         {"Alle", "Zwei", "Drei"}, trailer);
    struct Case {
        const char* name;
        // The operation receives the index as an argument because each case gets a fresh one
        // inside the loop.
        std::function<qd::Status(qdtest::UsersIndex&)> op;
        qd::Status status;
        std::string after;   // empty: unchanged
    } cases[] = {
        {"add group: appended, users end unchanged",
         [](auto& ix) { return u::add_group(ix.fs, ix.ss, ix.path, "Vier"); }, qd::kStatusOk,
         users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01\x02\x03"}, {"bert", "\x03"}},
                     {"Alle", "Zwei", "Drei", "Vier"}, trailer)},
        {"delete group 2 of 3: members lose it, 3 becomes 2",
         [](auto& ix) { return u::delete_group(ix.fs, ix.ss, ix.path, "zwei"); }, qd::kStatusOk,
         users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01\x02"}, {"bert", "\x02"}}, {"Alle", "Drei"}, trailer)},
        {"add member", [](auto& ix) { return u::add_member(ix.fs, ix.ss, ix.path, "BERT", "Zwei"); }, qd::kStatusOk,
         users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01\x02\x03"}, {"bert", "\x03\x02"}},
                     {"Alle", "Zwei", "Drei"}, trailer)},
        {"member twice", [](auto& ix) { return u::add_member(ix.fs, ix.ss, ix.path, "anna", "Drei"); }, qd::kStatusGroupExists, ""},
        {"remove member", [](auto& ix) { return u::remove_member(ix.fs, ix.ss, ix.path, "anna", "Zwei"); }, qd::kStatusOk,
         users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01\x03"}, {"bert", "\x03"}}, {"Alle", "Zwei", "Drei"},
                     trailer)},
        {"remove a member who is none", [](auto& ix) { return u::remove_member(ix.fs, ix.ss, ix.path, "bert", "Zwei"); },
         qd::kStatusOk, base},
        {"delete user", [](auto& ix) { return u::delete_user(ix.fs, ix.ss, ix.path, " Anna "); }, qd::kStatusOk,
         users_bytes("Boss", {{"Boss", "\x01"}, {"bert", "\x03"}}, {"Alle", "Zwei", "Drei"}, trailer)},
        {"delete the administrator", [](auto& ix) { return u::delete_user(ix.fs, ix.ss, ix.path, "boss"); }, qd::kStatusBadAdministrator, ""},
        {"delete a user not there", [](auto& ix) { return u::delete_user(ix.fs, ix.ss, ix.path, "carl"); }, qd::kStatusBadUser, ""},
        {"add a user twice", [](auto& ix) { return u::add_user(ix.fs, ix.ss, ix.path, "ANNA"); }, qd::kStatusUserExists, ""},
        {"add a group twice", [](auto& ix) { return u::add_group(ix.fs, ix.ss, ix.path, "drei"); }, qd::kStatusGroupExists, ""},
        {"delete a group not there", [](auto& ix) { return u::delete_group(ix.fs, ix.ss, ix.path, "X"); }, qd::kStatusBadGroup, ""},
        {"member of no group", [](auto& ix) { return u::add_member(ix.fs, ix.ss, ix.path, "anna", "X"); }, qd::kStatusBadGroup, ""},
        {"member who is no user", [](auto& ix) { return u::add_member(ix.fs, ix.ss, ix.path, "carl", "Zwei"); }, qd::kStatusBadUser, ""},
        {"40-character administrator keeps 31",
         [](auto& ix) { return u::set_administrator(ix.fs, ix.ss, ix.path, std::string(40, 'q')); }, qd::kStatusOk,
         users_bytes(std::string(31, 'q'), {{"Boss", "\x01"}, {"anna", "\x01\x02\x03"}, {"bert", "\x03"}},
                     {"Alle", "Zwei", "Drei"}, trailer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::UsersIndex ix;
        ix.write_list(base);
        EXPECT_EQ(c.op(ix), c.status);
        // Refused operations have an empty expectation and must leave the base list byte for byte.
        EXPECT_EQ(ix.list(), c.after.empty() ? base : c.after);
        // The letter and the absence of the copy are checked for refusals too: no way out of an
        // operation may leave the list marked as being replaced.
        EXPECT_EQ(ix.letter(), 'a');
        EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
    }
}

// The field is a length byte followed by room for 31 characters. Only the length and the new
// letters are written, so after "abcdefgh" becomes "xy" the bytes from "c" to "h" are still in
// place behind it.
TEST(UsersList, AdministratorFieldKeepsTheBytesBehindTheName) {
    qdtest::UsersIndex ix;
    std::string b = users_bytes("abcdefgh", {}, {});
    ix.write_list(b);
    ASSERT_EQ(u::set_administrator(ix.fs, ix.ss, ix.path, "xy"), qd::kStatusOk);
    b[0] = 2, b[1] = 'x', b[2] = 'y';
    EXPECT_EQ(ix.list(), b);
}

TEST(UsersList, ListsInFileOrder) {
    qdtest::UsersIndex ix;
    // The second entry has an empty name. It is left out of both user listings, although it is a
    // member of "Zwei".
    ix.write_list(users_bytes("Boss", {{"Boss", "\x01"}, {"", "\x02"}, {"anna", "\x02\x01"}, {"bert", ""}},
                              {"Alle", "Zwei", "Drei"}));
    u::NameList names;
    // An empty group name asks for all users, and an empty user name further down for all groups.
    ASSERT_EQ(u::list_users(ix.fs, ix.ss, ix.path, "", names), qd::kStatusOk);
    EXPECT_EQ(names, (u::NameList{"Boss", "anna", "bert"}));
    // The same vector is used again without being cleared, so each call has to replace its content
    // and not append to it.
    ASSERT_EQ(u::list_users(ix.fs, ix.ss, ix.path, "zwei", names), qd::kStatusOk);
    EXPECT_EQ(names, (u::NameList{"anna"}));
    EXPECT_EQ(u::list_users(ix.fs, ix.ss, ix.path, "nix", names), qd::kStatusBadGroup);
    ASSERT_EQ(u::list_groups(ix.fs, ix.ss, ix.path, "", names), qd::kStatusOk);
    EXPECT_EQ(names, (u::NameList{"Alle", "Zwei", "Drei"}));
    ASSERT_EQ(u::list_groups(ix.fs, ix.ss, ix.path, "ANNA", names), qd::kStatusOk);
    // The order is that of the groups in the file, not that of anna's memberships, which are
    // stored as 2, 1.
    EXPECT_EQ(names, (u::NameList{"Alle", "Zwei"}));
    EXPECT_EQ(u::list_groups(ix.fs, ix.ss, ix.path, "carl", names), qd::kStatusBadUser);
    EXPECT_EQ(u::find_user(ix.fs, ix.ss, ix.path, "bert"), qd::kStatusOk);
    EXPECT_EQ(u::find_user(ix.fs, ix.ss, ix.path, "carl"), qd::kStatusBadUser);
}

// Changes need the letter a and are refused under each of these four. Reading still works under b
// and z but not under c and n, and find_user is stopped only by n, with a status of its own.
TEST(UsersList, BusyListRefusesChangesAndReads) {
    const std::string base = users_bytes("Boss", {{"Boss", "\x01"}}, {"Alle"});
    struct Case {
        char letter;
        qd::Status change, read, find;
    } cases[] = {{'b', qd::kStatusBusy, qd::kStatusOk, qd::kStatusOk},
                 {'z', qd::kStatusBusy, qd::kStatusOk, qd::kStatusOk},
                 {'c', qd::kStatusBusy, qd::kStatusBusy, qd::kStatusOk},
                 {'n', qd::kStatusBusy, qd::kStatusBusy, qd::kStatusGroupsRenewing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        qdtest::UsersIndex ix;
        ix.write_list(base);
        ix.set_letter(c.letter);
        EXPECT_EQ(u::add_user(ix.fs, ix.ss, ix.path, "anna"), c.change);
        u::NameList names;
        EXPECT_EQ(u::list_users(ix.fs, ix.ss, ix.path, "", names), c.read);
        EXPECT_EQ(u::find_user(ix.fs, ix.ss, ix.path, "Boss"), c.find);
        EXPECT_EQ(ix.list(), base);
        // A refused call must not set the letter back to a, since that would cancel a state it did
        // not set.
        EXPECT_EQ(ix.letter(), c.letter);
    }
}

// Each damage is made by altering the sound file. The offsets are small enough to fit the low byte
// of their words, so changing that one byte sets the whole value.
TEST(UsersList, DamagedListIsReadAsFarAsSoundAndNeverRewritten) {
    std::string sound = users_bytes("Boss", {{"Boss", "\x01"}, {"anna", "\x01"}}, {"Alle"});
    std::string past_end = sound;
    past_end[34] = static_cast<char>(200);   // groups end beyond the file
    std::string entry_runs_over = sound;
    // Boss and anna take 7 bytes each, so the users end is 36 + 14 = 50. With 49 the last byte of
    // anna's entry falls outside, and just Boss can be read.
    entry_runs_over[32] = static_cast<char>(word_at(sound, 32) - 1);   // anna's group byte past users end
    std::string users_past_end = sound;
    // Both offsets become 250, so they stay in order relative to each other and the overrun past
    // the file is what gets tested.
    users_past_end[32] = static_cast<char>(250), users_past_end[34] = static_cast<char>(250);
    // 20 bytes end inside the administrator field, before the offsets at 32 and 34, so there is no
    // way to tell where entries would end.
    std::string short_header = sound.substr(0, 20);
    struct Case {
        const char* name;
        std::string bytes;
        u::NameList users;   // what a reader still gets
    } cases[] = {
        {"groups end past the file", past_end, {"Boss", "anna"}},
        {"an entry runs past users end", entry_runs_over, {"Boss"}},
        {"users end past the file", users_past_end, {"Boss", "anna"}},
        {"shorter than the header", short_header, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::UsersIndex ix;
        ix.write_list(c.bytes);
        u::NameList names{"left over"};
        EXPECT_EQ(u::list_users(ix.fs, ix.ss, ix.path, "", names), qd::kStatusReported);
        qd::store::UsersFile f;
        // Decoding fails but still fills in the users it read before the damage. The return value
        // is what tells a partial result from a complete one.
        EXPECT_FALSE(qd::store::decode_users_file(c.bytes, f));
        u::NameList got;
        for (const auto& e : f.users) got.push_back(e.name);
        EXPECT_EQ(got, c.users);
        // A change writes the whole list anew from what was decoded, so going on with a partial
        // result would lose the rest for good. The file and the letter must both stay as they
        // were.
        EXPECT_EQ(u::add_user(ix.fs, ix.ss, ix.path, "carl"), qd::kStatusReported);
        EXPECT_EQ(u::add_group(ix.fs, ix.ss, ix.path, "Neu"), qd::kStatusReported);
        EXPECT_EQ(ix.list(), c.bytes);
        EXPECT_EQ(ix.letter(), 'a');
    }
}

// Adding a user does not create a list: neither the file nor its copy may appear, and the letter
// ends at a.
TEST(UsersList, MissingListIsAFileErrorAndChangesNothing) {
    qdtest::UsersIndex ix;
    EXPECT_EQ(u::add_user(ix.fs, ix.ss, ix.path, "anna"), qd::kStatusReported);
    EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12.qdx"));
    EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
    EXPECT_EQ(ix.letter(), 'a');
}

// Whether the old list still exists decides the outcome. While it does, the copy is dropped, even
// though it is complete here. Once it is gone, the copy is the one remaining list and takes its
// name.
TEST(UsersList, RecoveryCompletesEitherInterruption) {
    const std::string old_list = users_bytes("Boss", {{"Boss", "\x01"}}, {"Alle"});
    const std::string new_list = users_bytes("Boss", {{"Boss", "\x01"}, {"anna", ""}}, {"Alle"});
    struct Case {
        const char* name;
        bool old_there;
        std::string result;
    } cases[] = {{"before the delete: the copy goes", true, old_list},
                 {"after the delete: the copy takes the name", false, new_list}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::UsersIndex ix;
        if (c.old_there) ix.write_list(old_list);
        qdtest::write_file(ix.dir / "qd12tpd.qdx", new_list);
        ix.set_letter('n');
        u::recover_users_list(ix.fs, ix.ss, ix.path);
        EXPECT_EQ(ix.list(), c.result);
        EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
        EXPECT_EQ(ix.letter(), 'a');
    }
    // In any other state nothing is touched.
    qdtest::UsersIndex ix;
    // The letter is a here, so the copy stays where it is, even though no list exists under the
    // proper name.
    qdtest::write_file(ix.dir / "qd12tpd.qdx", new_list);
    u::recover_users_list(ix.fs, ix.ss, ix.path);
    EXPECT_TRUE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
}

// New users are put into the group with this name, so lists written by the tests must use the same
// word.
TEST(UsersList, AllUsersGroupIsTheCatalogWord) { EXPECT_EQ(u::all_users_group(), "Alle"); }

}  // namespace
