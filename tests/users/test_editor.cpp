// The user and group editor on real users lists: what each screen shows and
// what the lists on disk hold after each key.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "core/messages.h"
#include "users/names.h"
#include "users/user_group_editor.h"

namespace editortest {
namespace {

using qd::Msg;

// Entry texts are checked by row and column on the first captured screen. A four-character text
// centred in 80 columns starts at column 38, counted from 0. The last check proves that the editor
// itself read the E, since nothing is left in the script.
TEST_F(EditorTest, StartScreenOfTheMainListOffersTheUsers) {
    run("E");
    ASSERT_FALSE(keys.screens.empty());
    const std::string& s = keys.screens.front();
    EXPECT_EQ(row_of(s, 1).substr(0, 3), "#1 ");
    EXPECT_EQ(row_of(s, 5).find("#362"), 38u);       // (80 - 4) / 2
    EXPECT_EQ(row_of(s, 7).find("#360"), 25u);
    EXPECT_EQ(row_of(s, 8).find("#361"), 25u);
    EXPECT_EQ(row_of(s, 11).find("#304"), 38u);
    EXPECT_EQ(keys.left(), 0u);
}

// Both spellings of M are followed by the keys that add a user in the main list (I, a name,
// Enter). The menu text #361, which the main list's start screen does show, must be missing here,
// and the byte comparison proves that none of those keys reached the users file.
TEST_F(EditorTest, SubIndexListHidesTheUsersAndIgnoresM) {
    open_list("c:\\a\\");
    const std::string before = users_bytes("A");
    run("MmIneu\rE");
    EXPECT_FALSE(keys.was_shown("#361"));
    EXPECT_FALSE(keys.was_shown("#367"));
    EXPECT_FALSE(keys.was_shown("#374"));
    EXPECT_EQ(users_bytes("A"), before);
}

// Entries are numbered from 0 and entry 0 stands on row 7, so the new second group appears on row
// 8 as "1: Projekt".
TEST_F(EditorTest, GroupAddedAndDeletedAfterConfirmation) {
    run("CIProjekt\r");
    EXPECT_TRUE(keys.was_shown_on(21, "#373 "));
    EXPECT_EQ(users_of("QD").groups, (std::vector<std::string>{"Alle", "Projekt"}));
    EXPECT_TRUE(keys.was_shown_on(8, "1: Projekt"));

    // A no keeps the group; a yes deletes it.
    run("C1Dn1Dj");
    // The digit picks the entry, D asks, and j is the yes. The script picks entry 1 again after
    // the n, and the group is still there to be deleted.
    EXPECT_TRUE(keys.was_shown_on(3, "#10"));
    EXPECT_EQ(users_of("QD").groups, (std::vector<std::string>{"Alle"}));
    EXPECT_EQ(letter("QD"), 'a');
}

// "alle" collides with "Alle" because names compare without regard to case. After the message the
// same prompt reads on, so "Neu" is taken as a name without a second I.
TEST_F(EditorTest, GroupThatExistsIsReportedAndAskedAgain) {
    run("CIalle\rNeu\r");
    EXPECT_TRUE(keys.was_shown_on(0, message(Msg::GroupExists)));
    EXPECT_EQ(users_of("QD").groups, (std::vector<std::string>{"Alle", "Neu"}));
}

// Protection goes by position, not by name: here "Alle" is second and "Zentrale" first. D without
// a digit acts on entry 0, which brings up #375 and never reaches the question #10.
TEST_F(EditorTest, FirstGroupIsNeverDeletedWhateverItsName) {
    set_users("QD", "chef", {{"chef", {1, 2}}}, {"Zentrale", "Alle"});
    const std::string before = users_bytes("QD");
    run("CDj");
    EXPECT_TRUE(keys.was_shown_on(0, "#375"));
    EXPECT_FALSE(keys.was_shown("#10"));
    EXPECT_EQ(users_bytes("QD"), before);
}

TEST_F(EditorTest, MembersOfTheFirstGroupAreOnlyShown) {
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle", "Team"});
    const std::string before = users_bytes("QD");
    run("C\rIDj1Dj");
    EXPECT_TRUE(keys.was_shown_on(1, "#370"));
    EXPECT_TRUE(keys.was_shown_on(4, "Alle"));
    EXPECT_TRUE(keys.was_shown_on(8, "1: hans"));
    EXPECT_FALSE(keys.was_shown("#374"));
    EXPECT_FALSE(keys.was_shown("#10"));
    EXPECT_EQ(users_bytes("QD"), before);
}

// Groups are stored in a user's entry as numbers counted from 1, so joining "Team" turns hans from
// {1} into {1, 2}.
TEST_F(EditorTest, MemberAddedTwiceThenRemoved) {
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle", "Team"});
    run("C1\rIhans\r");
    EXPECT_TRUE(keys.was_shown_on(1, "#366"));
    EXPECT_TRUE(keys.was_shown_on(4, "Team"));
    EXPECT_EQ(groups_of("QD", "hans"), (std::vector<int>{1, 2}));

    // Again: the status is reported, the prompt comes back, nothing changes.
    const std::string before = users_bytes("QD");
    run("C1\rIHANS\r");
    // GroupExists also serves for a user who is already a member, because add_member returns that
    // same status.
    EXPECT_TRUE(keys.was_shown_on(0, message(Msg::GroupExists)));
    EXPECT_EQ(users_bytes("QD"), before);

    // hans is the only member of "Team", so D without a digit hits him as entry 0. Only the
    // membership goes: he stays in the users list with group 1.
    run("C1\rDj");
    EXPECT_EQ(groups_of("QD", "hans"), (std::vector<int>{1}));
}

TEST_F(EditorTest, EmptyInputAtAnyPromptChangesNothing) {
    set_users("QD", "chef", {{"chef", {1}}}, {"Alle", "Team"});
    const std::string main_before = users_bytes("QD"), sub_before = users_bytes("A");
    // The scripts cover the prompts for a group, a member and a user. Input of blanks or tabs
    // counts as empty, just like a bare Enter or Escape. Both lists are compared because an added
    // user would go into each registered list.
    for (const char* script : {"CI\r", "CI   \r", "CI\x1B", "C1\rI\r", "C1\rI \t\r", "MI\r", "MI  \r", "MI\x1B"}) {
        SCOPED_TRACE(script);
        run(script);
        EXPECT_EQ(users_bytes("QD"), main_before);
        EXPECT_EQ(users_bytes("A"), sub_before);
    }
}

TEST_F(EditorTest, KeyboardEndingAtTheQuestionDeletesNothing) {
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1, 2}}}, {"Alle", "Team"});
    set_users("A", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    const std::string main_before = users_bytes("QD"), sub_before = users_bytes("A");
    // Each script stops right after D, so the question gets no answer and must not count as a yes.
    // The targets are the group "Team", its member hans as entry 0, and the user hans as entry 1.
    for (const char* script : {"C1D", "C1\r0D", "M1D"}) {
        SCOPED_TRACE(script);
        run(script);
        EXPECT_TRUE(keys.was_shown_on(3, "#10"));
        EXPECT_EQ(users_bytes("QD"), main_before);
        EXPECT_EQ(users_bytes("A"), sub_before);
    }
}

// The all-users group is looked up by name in each list separately, so the same new user gets
// number 1 in the main list and number 2 in the sub index list.
TEST_F(EditorTest, NewUserJoinsEveryRegisteredListAndItsAllUsersGroup) {
    // In the sub index list the all-users group is the second.
    set_users("A", "chef", {{"chef", {1, 2}}}, {"Zentrale", "Alle"});
    run("MIneu\r");
    EXPECT_TRUE(keys.was_shown_on(1, "#366"));
    EXPECT_TRUE(keys.was_shown_on(4, "#367"));
    EXPECT_TRUE(keys.was_shown_on(21, "#374 "));
    EXPECT_EQ(groups_of("QD", "neu"), (std::vector<int>{1}));
    EXPECT_EQ(groups_of("A", "neu"), (std::vector<int>{2}));
    EXPECT_TRUE(keys.was_shown_on(8, "1: neu"));
    EXPECT_FALSE(keys.was_shown("#376"));
    EXPECT_EQ(letter("QD"), 'a');
    EXPECT_EQ(letter("A"), 'a');
    // Adding the user visits the other lists, and the current path must point to the main list
    // again afterwards.
    EXPECT_EQ(ss.current_path, "c:\\qd\\");
}

// Parameter 0 makes the second list busy, parameter 1 leaves it without an all-users group.
class SecondOfThree : public EditorTest, public ::testing::WithParamInterface<int> {};

// The lists are worked through in register order and the first failure ends the run. Nothing is
// rolled back: the main list keeps the new user, and the third list is never touched.
TEST_P(SecondOfThree, FailureIsReportedWithTheListsName) {
    make_list("B", "c:\\b\\", {"chef", "Alle"});
    write_register({"c:\\qd\\", "c:\\a\\", "c:\\b\\"});
    Msg shown = Msg::Busy;
    bool user_in_second = false;
    if (GetParam() == 0) {
        set_letter("A", 'c');   // being cleaned up
    } else {
        set_users("A", "chef", {{"chef", {1}}}, {"Zentrale"});   // no all-users group
        shown = Msg::InvalidGroup;
        // The user is added before the group is looked up, so a missing group leaves the name in
        // the second list without any membership.
        user_in_second = true;
    }
    const std::string third_before = users_bytes("B");
    run("MIneu\r ");
    EXPECT_TRUE(keys.was_shown_on(0, message(shown)));
    EXPECT_TRUE(keys.was_shown_on(21, "#376"));
    EXPECT_TRUE(keys.was_shown_on(22, "c:\\a\\"));
    EXPECT_EQ(groups_of("QD", "neu"), (std::vector<int>{1}));
    // groups_of gives {-1} for a name that is not in the list, and an empty vector for a user who
    // is in no group.
    EXPECT_EQ(groups_of("A", "neu"), user_in_second ? std::vector<int>{} : std::vector<int>{-1});
    EXPECT_EQ(users_bytes("B"), third_before);
    EXPECT_FALSE(keys.was_shown_on(8, "1: neu"));
}

INSTANTIATE_TEST_SUITE_P(BusyOrWithoutGroup, SecondOfThree, ::testing::Values(0, 1));

TEST_F(EditorTest, InterruptedChangeOfAnotherListIsCompletedFirst) {
    // A stop between the delete and the rename left only the copy, letter n.
    const std::string copy = users_bytes("A");
    // The bytes have to be read before this removal, since they become the content of the copy.
    fsys::remove(root.path() / "A" / "qd12.qdx");
    qdtest::write_file(root.path() / "A" / "qd12tpd.qdx", copy);
    set_letter("A", 'n');
    run("MIneu\r");
    EXPECT_EQ(letter("A"), 'a');
    EXPECT_FALSE(fsys::exists(root.path() / "A" / "qd12tpd.qdx"));
    // chef still being there shows that the list came from the copy and was not started afresh.
    EXPECT_EQ(groups_of("A", "chef"), (std::vector<int>{1}));
    EXPECT_EQ(groups_of("A", "neu"), (std::vector<int>{1}));
    EXPECT_FALSE(keys.was_shown("#376"));
}

TEST_F(EditorTest, RegisterThatCannotBeOpenedChangesNothing) {
    fsys::remove(root.path() / "QD" / "qd8.qdx");
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    set_users("A", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    const std::string main_before = users_bytes("QD"), sub_before = users_bytes("A");
    // The script tries an add and then a delete. Without the register neither may start, so even
    // the main list, which is at hand, stays as it was.
    run("MIneu\r1Dj");
    EXPECT_TRUE(keys.was_shown_on(1, "qd8.qdx"));
    EXPECT_EQ(users_bytes("QD"), main_before);
    EXPECT_EQ(users_bytes("A"), sub_before);
    EXPECT_FALSE(keys.was_shown_on(8, "1: neu"));
}

TEST_F(EditorTest, UserDeletedFromEveryList) {
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    set_users("A", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    run("M1Dn");
    EXPECT_EQ(groups_of("QD", "hans"), (std::vector<int>{1}));

    // Screens are recorded at each key read, counted from 0: M is 0, the digit 1, D 2, j 3 and x
    // 4. Index 4 therefore holds the list as redrawn after the deletion.
    run("M1Djx");
    EXPECT_EQ(groups_of("QD", "hans"), (std::vector<int>{-1}));
    EXPECT_EQ(groups_of("A", "hans"), (std::vector<int>{-1}));
    EXPECT_FALSE(keys.was_shown(message(Msg::InvalidUser)));
    // The list shown afterwards (when x is read) no longer holds the name.
    ASSERT_GT(keys.at_read.size(), 4u);
    EXPECT_EQ(row_of(keys.at_read[4], 8).find("hans"), std::string::npos);
    EXPECT_NE(row_of(keys.at_read[4], 7).find("0: chef"), std::string::npos);
}

TEST_F(EditorTest, DeleteFailingInTheLastListKeepsTheName) {
    // hans is missing from the last list; the administrator may not be deleted.
    set_users("QD", "chef", {{"chef", {1}}, {"hans", {1}}}, {"Alle"});
    run("M1Djx");
    EXPECT_EQ(groups_of("QD", "hans"), (std::vector<int>{-1}));
    EXPECT_TRUE(keys.was_shown_on(0, message(Msg::InvalidUser)));
    ASSERT_GT(keys.at_read.size(), 4u);
    // The main list has already lost hans, yet the screen keeps him, because the deletion did not
    // succeed in every list.
    EXPECT_NE(row_of(keys.at_read[4], 8).find("1: hans"), std::string::npos);

    const std::string before = users_bytes("QD");
    // Entry 0 is chef, the administrator, so the yes is answered with a refusal and the file stays
    // the same.
    run("MDj");
    EXPECT_TRUE(keys.was_shown_on(0, message(Msg::InvalidAdministrator)));
    EXPECT_EQ(users_bytes("QD"), before);
}

}  // namespace
}  // namespace editortest
