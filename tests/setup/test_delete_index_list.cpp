/*
 * Runs the deletion of an index list from typed keys and checks what is left: the list's
 * directory, the lines of the register qd8.qdx, and the list the utility has selected afterwards.
 * The fixture registers the program directory and two further lists, and run queues the path and
 * the answer before it starts the operation. A deletion goes through only for a registered list
 * with a single idle state file and a yes. Refusals must leave the register and the list's files
 * as they were.
 */
#include <gtest/gtest.h>

#include "setup/delete_index_list.h"
#include "test_sub_index_fixture.h"

namespace setuptest {
namespace {

class DeleteIndexTest : public IndexListTest {
protected:
    void SetUp() override {
        IndexListTest::SetUp();
        // The low byte is the small letter and the high byte the capital, so either one answers
        // the question. The base SetUp has to run first, as it prepares the record changed here.
        qd::store::cr_set(ss.working, Cw::yesvalue, 'j' | ('J' << 8));
        qd::store::cr_set(ss.working, Cw::novalue, 'n' | ('N' << 8));
        make_index_list("alt");
        make_index_list("sub");
    }
    void run(const std::string& keys) {
        type(keys);
        qd::setup::IndexListEnv e = env();
        qd::setup::delete_index_list(e);
    }
    const std::string full_register = "c:\\qd\\\r\nc:\\alt\\\r\nc:\\sub\\\r\n";
};

TEST_F(DeleteIndexTest, DeletesTheListItsFilesAndItsRegisterEntry) {
    // Capitals and a closing backslash must still match the register line c:\sub\, which is
    // compared in small letters.
    run("C:\\SUB\\\rj");
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\nc:\\alt\\\r\n");
    EXPECT_FALSE(fsys::exists(root.path() / "sub"));
    EXPECT_TRUE(fsys::exists(root.path() / "alt" / "qd1.qdx"));
    // No qd8t.qdx may stay beside the register after the rewrite.
    EXPECT_FALSE(fsys::exists(qd / "qd8t.qdx"));
    EXPECT_TRUE(watcher->saw(2, "L10"));
    EXPECT_EQ(ss.selected_path, "c:\\qd\\");
}

TEST_F(DeleteIndexTest, OtherFilesKeepTheDirectoryAndLine207SaysSo) {
    qdtest::write_file(root.path() / "sub" / "notes.txt", "mine");
    run("c:\\sub\rj");
    EXPECT_TRUE(watcher->saw(2, "L207c:\\sub"));
    EXPECT_EQ(qdtest::read_file(root.path() / "sub" / "notes.txt"), "mine");
    // The list's own files go and its register line too; only the foreign file and the directory
    // around it stay.
    EXPECT_FALSE(fsys::exists(root.path() / "sub" / "qd1.qdx"));
    EXPECT_FALSE(fsys::exists(root.path() / "sub" / "qds.bat"));
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\nc:\\alt\\\r\n");
}

TEST_F(DeleteIndexTest, DeletingTheCurrentListLeavesTheUtilityOnTheProgramDirectory) {
    ss.selected_path = "c:\\sub\\";
    ss.working = pattern_record(21);
    // The record just assigned replaced the one prepared in SetUp, so the yes letters are set
    // again for j to count as an answer.
    qd::store::cr_set(ss.working, Cw::yesvalue, 'j' | ('J' << 8));
    run("c:\\sub\rj");
    EXPECT_EQ(ss.selected_path, "c:\\qd\\");
    EXPECT_EQ(ss.current_path, "c:\\qd\\");
    // The settings are the program directory's list's own again.
    EXPECT_TRUE(ss.working.bytes == pattern_record(5).bytes);
}

// The selected list named as the current directory, or in other letters,
// is the deleted one all the same.
TEST_F(DeleteIndexTest, TheDeletedListIsKnownHoweverTheUtilityNamesIt) {
    const struct {
        const char* selected;
        const char* current;   // the current directory of drive C:
    } cases[] = {{"", "C:\\SUB"}, {"c:", "C:\\SUB"}, {"C:\\Sub\\", "C:\\"}, {"\\sub\\", "C:\\QD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // The case before has deleted c:\sub, so the lists are set up anew.
        afresh();
        ASSERT_EQ(dos::change_dir(c.current), 0);
        ss.selected_path = c.selected;
        run("c:\\sub\rj");
        EXPECT_FALSE(fsys::exists(root.path() / "sub"));
        EXPECT_EQ(ss.selected_path, "c:\\qd\\");
        EXPECT_EQ(ss.current_path, "c:\\qd\\");
    }
}

struct Unchanged {
    const char* what;
    const char* keys;
    const char* letters;  // the state letters of c:\sub (two: two state files)
    int row;
    const char* shown;
};

TEST_F(DeleteIndexTest, RefusalsChangeNothing) {
    // In the second case x is neither yes nor no and is passed over until n ends it. Two state
    // files are refused even though one of them is the idle a. The last case runs out of keys at
    // the question, which must not count as a yes.
    const Unchanged cases[] = {
        {"not registered", "c:\\nix\r\x1b", "a", 2, "L346"},
        {"answered no", "c:\\sub\rxn", "a", 2, "L10"},
        {"not idle", "c:\\sub\rj", "b", 2, "L160"},
        {"two state files", "c:\\sub\rj", "ab", 2, "L160"},
        {"no answer", "c:\\sub\r", "a", 2, "L10"},
    };
    for (const Unchanged& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::path sub = root.path() / "sub";
        // Both possible state files go first, so that exactly the letters of this case exist.
        // Nothing else needs restoring, since no case may change anything.
        for (const char* l : {"a", "b"}) fsys::remove(sub / (std::string("qd7") + l + ".qdx"));
        for (const char* l = c.letters; *l != 0; ++l) qdtest::write_file(sub / (std::string("qd7") + *l + ".qdx"), "");
        run(c.keys);
        EXPECT_TRUE(watcher->saw(c.row, c.shown));
        EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), full_register);
        EXPECT_TRUE(fsys::exists(sub / "qd1.qdx"));
    }
}

TEST_F(DeleteIndexTest, NoSearchBatchEndsAtOnce) {
    fsys::remove(qd / "qds.bat");
    run("c:\\sub\rj");
    EXPECT_TRUE(watcher->saw(2, "L93 qds.bat"));
    // The path with its Enter is 7 keys and the j is the eighth, so not a single key was read
    // before the operation ended.
    EXPECT_EQ(watcher->keys_left(), 8u);
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), full_register);
}

TEST_F(DeleteIndexTest, ALongRegisterKeepsEveryOtherLine) {
    std::string reg = full_register;
    // The 80 lines take 1030 bytes and the three before them 26, so the register is 1056 bytes
    // long. The line to remove is near the start, and everything behind it has to move up
    // unharmed.
    for (int i = 0; i < 80; ++i) reg += "c:\\liste" + std::to_string(i) + "\\\r\n";   // beyond 1024 bytes
    qdtest::write_file(qd / "qd8.qdx", reg);
    run("c:\\sub\rj");
    std::string expected = reg;
    expected.erase(expected.find("c:\\sub\\\r\n"), 9);
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), expected);
}

}  // namespace
}  // namespace setuptest
