/*
 * Checks how the state of an index list is read from, and changed through, the name of one file:
 * qd7, a letter and .qdx. The letters a to z stand for the states 1 to 26; a query finds the file
 * in the list's directory and gives the number and a message, and a switch renames the file if it
 * carries the expected letter. The fixture's tests put files into the host directory IL, call the
 * store with its DOS path and compare statuses, messages and file names. A query also records the
 * state in the shared StoreState, which a switch leaves alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>

#include "core/messages.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "tests/store/index_fixture.h"

using namespace qd::store;
namespace fsys = std::filesystem;

namespace {

// gtest builds a new fixture for each test, so neither the files nor the state kept in ss carry
// over to the next test. Within one test they do.
class StateLetterTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        qd::load_standard_messages(fs);
        fsys::create_directories(il());
    }
    fsys::path il() { return root.path() / "IL"; }
    // Clears the directory first so that exactly one file is left: a leftover from the previous
    // loop round would make two state files, which a query reports as kStateUntrusted. A test that
    // wants a second file has to write it after this call.
    void state_file_named(const std::string& name) {
        for (auto& e : fsys::directory_iterator(il())) fsys::remove(e.path());
        qdtest::write_file(il() / name, "");
    }
    qdtest::TempDir root;
    qd::FrameState fs;
    StoreState ss;
};

TEST(StateFileName, OnlyQd7WithOneLetterIsAStateFile) {
    struct Case {
        const char* name;
        char letter;   // 0: no state file
    } cases[] = {
        {"qd7a.qdx", 'A'}, {"QD7Z.QDX", 'Z'}, {"Qd7m.qDx", 'M'}, {"qd7.qdx", 0},  {"qd7ab.qdx", 0},
        {"qd71.qdx", 0},   {"qd7_.qdx", 0},   {"qd7{.qdx", 0},   {"qd7@.qdx", 0}, {"qd8a.qdx", 0},
        {"qd7a.qdy", 0},   {"qd7a.qd", 0},    {"qd7aqdx", 0},    {"", 0},         {"qd7a.qdx.bak", 0},
    };
    // The letter comes back in upper case whatever the case of the name. In ASCII, @ sits just
    // before A and { just after z, so these two names try the edges of the letter range.
    for (const Case& c : cases) {
        char letter = '?';
        EXPECT_EQ(state_letter_of(c.name, letter), c.letter != 0) << c.name;
        EXPECT_EQ(is_state_file_name(c.name), c.letter != 0) << c.name;
        if (c.letter) {
            EXPECT_EQ(letter, c.letter) << c.name;
        }
    }
}

TEST_F(StateLetterTest, EitherCaseOfALetterIsTheSameState) {
    for (const char* name : {"qd7a.qdx", "qd7A.qdx"}) {
        state_file_named(name);
        int state = 0;
        // Filled beforehand to show that a query empties the message when the state has none.
        std::string message = "old";
        EXPECT_EQ(query_state(fs, ss, "c:\\il\\", state, message), qd::kStatusOk) << name;
        EXPECT_EQ(state, 1) << name;
        EXPECT_EQ(message, "") << name;
    }
}

TEST_F(StateLetterTest, LetterTable) {
    // The umlauts here are single bytes of the DOS code page. Typed as UTF-8 they would take two
    // bytes each and the comparison would fail.
    const std::string busy = "Indexliste wird bearbeitet. Bitte sp\x84ter nochmals versuchen. ";
    const std::string util = "QdUtil w\x84hrend der Verarbeitung gestoppt. Bitte neu starten. ";
    const std::string other_path = "RuRozud gestoppt. RuRozud mit anderem Pfadnamen erneut starten. ";
    const std::string again = "RuRozud gestoppt, bitte nochmals aufrufen. ";
    for (char c = 'a'; c <= 'z'; ++c) {
        state_file_named(std::string("qd7") + c + ".qdx");
        int state = 0;
        std::string message;
        ASSERT_EQ(query_state(fs, ss, "c:\\il", state, message), qd::kStatusOk) << c;
        EXPECT_EQ(state, c - 'a' + 1) << c;
        // The busy text belongs to all letters but a and v to z, so b has it too, although lists
        // are readable in that state. The lines after this one replace it for the special letters.
        std::string expected = c == 'a' ? "" : busy;
        if (c == 'v' || c == 'y') expected = util;
        if (c == 'w' || c == 'z') expected = other_path + " ";
        if (c == 'x') expected = again;
        EXPECT_EQ(message, expected) << c;
    }
}

TEST_F(StateLetterTest, NamedStatesAreTheLettersTheyStandFor) {
    struct {
        int state;
        char letter;
        bool readable, accepted, stopped;
    } cases[] = {
        {kStateFree, 'a', true, true, false},
        {kStateReadable, 'b', true, true, false},
        {kStateHeld, 'm', false, false, false},
        {kStateUsersReplacing, 'n', false, false, false},
        {kStateRemovalMarked, 'v', false, true, true},
        {kStateCleanupOtherPath, 'w', false, false, false},
        {kStateCleanupStopped, 'x', false, false, false},
        {kStateRemovalMarking, 'y', false, true, true},
        {kStateCleanupReadable, 'z', true, false, false},
        {3, 'c', false, false, false},
    };
    // The three answers do not follow from one another: z is readable but not accepted at the
    // start, while v and y are accepted but not readable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(letter_of_state(c.state), c.letter);
        state_file_named(std::string("qd7") + c.letter + ".qdx");
        int state = 0;
        std::string message;
        ASSERT_EQ(query_state(fs, ss, "c:\\il", state, message), qd::kStatusOk);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(lists_readable(state), c.readable);
        EXPECT_EQ(accepted_at_start(state), c.accepted);
        EXPECT_EQ(removal_stopped(state), c.stopped);
    }
    // This state comes from a directory with two state files or none, not from a letter, so it is
    // checked outside the table.
    EXPECT_FALSE(lists_readable(kStateUntrusted));
    EXPECT_FALSE(accepted_at_start(kStateUntrusted));
}

TEST_F(StateLetterTest, SwitchByStatesRenamesToTheirLettersOnly) {
    state_file_named("qd7a.qdx");
    ss.state = 7;
    std::string message;
    EXPECT_EQ(switch_state(fs, ss, "c:\\il\\", kStateFree, kStateUsersReplacing, message), qd::kStatusOk);
    EXPECT_TRUE(fsys::exists(il() / "qd7n.qdx"));
    EXPECT_EQ(ss.state, 7);  // a switch leaves the state last queried
    // The file is qd7n.qdx by now, so a switch from y is refused and nothing is renamed. The
    // message names the letter that was asked for, not the one found.
    EXPECT_EQ(switch_state(fs, ss, "c:\\il\\", kStateRemovalMarking, kStateRemovalMarked, message),
              kSwitchNotCurrent);
    EXPECT_EQ(message, "Indexlisten Umschaltung nicht m\x94glich. < Y>");
    EXPECT_TRUE(fsys::exists(il() / "qd7n.qdx"));
    EXPECT_EQ(switch_state(fs, ss, "c:\\il\\", kStateUsersReplacing, kStateFree, message), qd::kStatusOk);
    EXPECT_TRUE(fsys::exists(il() / "qd7a.qdx"));
    EXPECT_FALSE(fsys::exists(il() / "qd7n.qdx"));
}

TEST_F(StateLetterTest, SwitchRenamesAndTheNextQueryShowsIt) {
    state_file_named("qd7a.qdx");
    int state = 7;
    std::string message;
    EXPECT_EQ(state_file(fs, ss, "c:\\il\\", 'a', 'y', state, message), qd::kStatusOk);
    EXPECT_EQ(state, 7);  // a switch reports no state
    EXPECT_TRUE(fsys::exists(il() / "qd7y.qdx"));
    EXPECT_FALSE(fsys::exists(il() / "qd7a.qdx"));
    EXPECT_EQ(query_state(fs, ss, "c:\\il\\", state, message), qd::kStatusOk);
    EXPECT_EQ(state, 25);
    EXPECT_EQ(message, qd::fetch_message(90, qd::Msg::UtilStopped));
    // The from letter matches in either case.
    EXPECT_EQ(state_file(fs, ss, "c:\\il\\", 'Y', 'v', state, message), qd::kStatusOk);
    EXPECT_TRUE(fsys::exists(il() / "qd7v.qdx"));
}

TEST_F(StateLetterTest, SwitchFromAnotherLetterIsRefused) {
    state_file_named("qd7B.qdx");
    int state = 0;
    std::string message;
    EXPECT_EQ(state_file(fs, ss, "c:\\il\\", 'a', 'n', state, message), kSwitchNotCurrent);
    EXPECT_EQ(message, "Indexlisten Umschaltung nicht m\x94glich. < A>");
    // Guards the substr below: with fewer than four characters, size() - 4 would wrap around and
    // substr would throw.
    ASSERT_GE(message.size(), 4u);
    EXPECT_EQ(message.substr(message.size() - 4), "< A>");
    EXPECT_TRUE(fsys::exists(il() / "qd7B.qdx"));
    EXPECT_EQ(state_file(fs, ss, "c:\\il\\", 'a', 'n', state, message, 10), kSwitchNotCurrent);
    EXPECT_EQ(message.size(), 10u);  // cut to the caller's room
}

TEST_F(StateLetterTest, FailedRenameIsStatus1) {
    state_file_named("qd7a.qdx");
    // A directory is not counted as a state file. If it were, there would be two, and the switch
    // would answer kSwitchNotCurrent before it tried the rename.
    fsys::create_directory(il() / "qd7n.qdx");  // the target name is taken, by no state file
    int state = 0;
    std::string message;
    // The state file is qd7a.qdx: the switch is allowed but the rename fails.
    EXPECT_EQ(state_file(fs, ss, "c:\\il\\", 'a', 'n', state, message), kSwitchRenameFailed);
    EXPECT_TRUE(fsys::exists(il() / "qd7a.qdx"));
}

TEST_F(StateLetterTest, TwoStateFilesAreAStateNoProgramTrusts) {
    const std::string busy = "Indexliste wird bearbeitet. Bitte sp\x84ter nochmals versuchen. ";
    struct {
        const char* first;
        const char* second;
    } cases[] = {{"qd7a.qdx", "qd7b.qdx"}, {"qd7a.qdx", "qd7y.qdx"}, {"qd7c.qdx", "qd7V.qdx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        state_file_named(c.first);
        qdtest::write_file(il() / c.second, "");
        int state = 7;
        std::string message;
        EXPECT_EQ(query_state(fs, ss, "c:\\il\\", state, message), qd::kStatusOk);
        EXPECT_EQ(state, kStateUntrusted);
        EXPECT_EQ(ss.state, kStateUntrusted);
        EXPECT_EQ(message, busy);
        // Neither letter is switched, whichever is named.
        for (const char* name : {c.first, c.second}) {
            // name[3] is the letter in a name such as qd7a.qdx. With two state files even a letter
            // that is present does not match, so neither file is renamed and no qd7x.qdx appears.
            EXPECT_EQ(state_file(fs, ss, "c:\\il\\", name[3], 'x', state, message), kSwitchNotCurrent);
            EXPECT_EQ(message, std::string("Indexlisten Umschaltung nicht m\x94glich. < ") +
                                   static_cast<char>(std::toupper(name[3])) + ">");
        }
        EXPECT_TRUE(fsys::exists(il() / c.first));
        EXPECT_TRUE(fsys::exists(il() / c.second));
        EXPECT_FALSE(fsys::exists(il() / "qd7x.qdx"));
    }
}

// The run's activity goes by the list it works on, whichever list's letter
// is looked at or switched.
TEST_F(StateLetterTest, QueryAndSwitchLeaveTheCurrentPath) {
    state_file_named("qd7a.qdx");
    // Differs from the directory queried and switched below, so a call that stored its own path
    // here would be noticed.
    ss.current_path = "c:\\qd\\";
    int state = 0;
    std::string message;
    query_state(fs, ss, "C:\\IL\\", state, message);
    EXPECT_EQ(switch_state(fs, ss, "C:\\IL\\", qd::store::kStateFree, qd::store::kStateUsersReplacing, message),
              qd::kStatusOk);
    EXPECT_EQ(ss.current_path, "c:\\qd\\");
}

TEST_F(StateLetterTest, StrayNameWithoutLetterIsNoStateFile) {
    qdtest::write_file(il() / "qd7.qdx", "");
    qdtest::write_file(il() / "qd7c.qdx", "");
    int state = 0;
    std::string message;
    EXPECT_EQ(query_state(fs, ss, "c:\\il\\", state, message), qd::kStatusOk);
    // The 3 is for the letter c. Had the name without a letter counted as well, the answer would
    // be kStateUntrusted.
    EXPECT_EQ(state, 3);
}

// A directory without a state file is said by the caller (qdutil ends):
// the store gives its status and says nothing.
TEST_F(StateLetterTest, NoStateFileIsAStatusOfItsOwn) {
    // The first round runs in the empty directory left by SetUp, the second adds a name without a
    // letter. Both must end alike.
    for (const char* stray : {"", "qd7.qdx"}) {
        SCOPED_TRACE(*stray ? stray : "nothing");
        if (*stray) qdtest::write_file(il() / stray, "");
        // Starts as the free state, so a query that failed without setting the state could not
        // pass for a list that is free.
        int state = kStateFree;
        std::string message = "left";
        testing::internal::CaptureStdout();
        EXPECT_EQ(query_state(fs, ss, "c:\\il\\", state, message), kStateFileMissing);
        EXPECT_EQ(state, kStateUntrusted);
        EXPECT_EQ(message, "");
        EXPECT_EQ(switch_state(fs, ss, "c:\\il\\", kStateFree, kStateRemovalMarking, message), kStateFileMissing);
        // Fetching the text also ends the capture, which gtest requires before the next round can
        // start another.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
