// Moving an index list on real directories: where the files go, what is
// written anew, the refusals, and the utility following the list it works on.
#include <gtest/gtest.h>

#include "maintenance/move_index_list.h"
#include "store/batch_files.h"
#include "store/control_record.h"
#include "tests/maintenance/test_move_kit.h"

namespace {

using namespace movetest;
using qd::maintenance::move_index_list;

class MoveIndexList : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        make_installation();
        before = files_in(alt_dir());
    }
    void move(const std::string& typed) {
        keys->type(typed);
        move_index_list(fs, *ui, ss);
        keys->look();
    }
    // Every file of C:\ALT is in `dir` with its bytes, except the ones the
    // move writes anew (batch files, control record).
    void expect_moved_to(const fsys::path& dir) {
        Files after = files_in(dir);
        for (auto& [name, bytes] : before) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bat") continue;
            ASSERT_TRUE(after.count(name)) << name;
            if (name != "qd1.qdx" && name != "qd8.qdx") {
                EXPECT_EQ(after[name], bytes) << name;
            }
        }
        EXPECT_EQ(after["qd1.qdx"].size(), 200u);
        EXPECT_FALSE(after.count("qdmove.qdx"));
    }
    uint16_t record_word(const fsys::path& dir, qd::store::Cw w) {
        std::string rec = qdtest::read_file(dir / "qd1.qdx");
        size_t at = qd::store::word_offset(w);
        return static_cast<uint16_t>(static_cast<uint8_t>(rec[at]) | (static_cast<uint8_t>(rec[at + 1]) << 8));
    }
    Files before;
};

// "archiv" is put on the root of the current drive, not under the current
// directory; the list keeps its files' dates, its batch files and the
// register name the new place, and the old directory is gone.
TEST_F(MoveIndexList, RelativeTargetGoesToTheRootOfTheCurrentDrive) {
    ASSERT_EQ(dos::change_dir("C:\\QD"), 0);
    move("c:\\alt\rarchiv\r");
    fsys::path moved = croot.path() / "archiv";
    expect_moved_to(moved);
    EXPECT_FALSE(fsys::exists(alt_dir()));
    EXPECT_FALSE(fsys::exists(qd_dir() / "archiv"));
    uint16_t t = 0, d = 0;
    ASSERT_TRUE(qdtest::get_dos_time("C:\\ARCHIV\\QD2.QDX", t, d));
    ASSERT_TRUE(qdtest::get_dos_time("C:\\QD\\QD2.QDX", t, d));  // same time word as its twin
    ASSERT_TRUE(qdtest::get_dos_time("C:\\ARCHIV\\QD0.QDX", t, d));
    EXPECT_EQ(t, 0x6001);
    EXPECT_EQ(d, 0x5A21);
    // The fresh time stamps are those of the files as they lie in the target.
    EXPECT_EQ(record_word(moved, qd::store::Cw::qd0time), 0x6001);
    EXPECT_EQ(record_word(moved, qd::store::Cw::qd2time), 0x6002);
    EXPECT_EQ(qdtest::read_file(moved / "qds.bat"),
              qd::store::full_form(qd::store::Variant::U, "qds.bat", "c:\\qd", "c:\\archiv"));
    EXPECT_EQ(qdtest::read_file(moved / "qdu.bat"),
              qd::store::full_form(qd::store::Variant::U, "qdu.bat", "c:\\qd", "c:\\archiv"));
    EXPECT_EQ(qdtest::read_file(qd_dir() / "qd8.qdx"), "c:\\qd\\\r\nc:\\archiv\\\r\n");
    // The utility works where it worked before.
    EXPECT_EQ(ss.selected_path, "c:\\qd\\");
    EXPECT_EQ(current_dir(), "C:\\QD");
    EXPECT_TRUE(keys->shown(12, "T280"));
}

TEST_F(MoveIndexList, TheSelectedIndexListIsFollowed) {
    ss.selected_path = "c:\\alt\\";
    ASSERT_EQ(dos::change_dir("C:\\ALT"), 0);
    move("\rc:\\neu\r");   // the source as the current directory
    expect_moved_to(croot.path() / "neu");
    EXPECT_FALSE(fsys::exists(alt_dir()));
    EXPECT_EQ(ss.selected_path, "c:\\neu\\");
    std::string d;
    dos::get_current_dir(0, d);
    EXPECT_EQ(d, "neu");
}

// The selected path found as the current directory (empty) follows as well.
TEST_F(MoveIndexList, AnEmptySelectedPathFollowsTheCurrentDirectory) {
    ss.selected_path = "";
    ASSERT_EQ(dos::change_dir("C:\\ALT"), 0);
    move("c:\\alt\rc:\\neu\r");
    EXPECT_EQ(ss.selected_path, "c:\\neu\\");
}

TEST_F(MoveIndexList, NothingHappens) {
    const struct {
        const char* name;
        const char* typed;
    } cases[] = {
        {"same directory", "c:\\alt\rc:\\alt\r"},
        {"same directory spelt twice", "c:\\alt\\\r\\alt\r"},
        {"both empty", "\r\r"},
        {"source cancelled", "\x1b"},
        {"target cancelled", "c:\\alt\r\x1b"},
    };
    ASSERT_EQ(dos::change_dir("C:\\ALT"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move(c.typed);
        EXPECT_EQ(files_in(alt_dir()), before);
        EXPECT_EQ(qdtest::read_file(qd_dir() / "qd8.qdx"), "c:\\qd\\\r\nc:\\alt\\\r\n");
        EXPECT_FALSE(keys->shown(5, "T205"));
    }
    size_t dirs = 0;
    for (auto& e : fsys::directory_iterator(croot.path())) dirs += e.is_directory();
    EXPECT_EQ(dirs, 2u);
}

// An existing target is refused: a directory, and a bare drive whose current
// directory is not its root.
TEST_F(MoveIndexList, AnExistingTargetIsRefused) {
    qdtest::write_file(croot.path() / "OTHER" / "note.txt", "x");
    fsys::create_directories(droot.path() / "WORK");
    ASSERT_EQ(dos::change_dir("D:\\WORK"), 0);
    for (const char* target : {"c:\\other\r", "d:\r"}) {
        SCOPED_TRACE(target);
        move(std::string("c:\\alt\r") + target);
        EXPECT_TRUE(keys->shown(5, ends_in_78("T205")));
        EXPECT_EQ(files_in(alt_dir()), before);
    }
    EXPECT_EQ(files_in(droot.path() / "WORK").size(), 0u);
    EXPECT_EQ(files_in(croot.path() / "OTHER").size(), 1u);
}

// d:\ and d: at its root put the files into the root; no directory is made.
TEST_F(MoveIndexList, DriveRootTargets) {
    for (const char* target : {"d:\\\r", "d:\r"}) {
        SCOPED_TRACE(target);
        start(two_drives(croot, droot));
        fsys::remove_all(croot.path());
        fsys::create_directories(croot.path());
        for (auto& e : fsys::directory_iterator(droot.path())) fsys::remove_all(e.path());
        make_installation();
        move(std::string("c:\\alt\r") + target);
        expect_moved_to(droot.path());
        for (auto& e : fsys::directory_iterator(droot.path())) EXPECT_FALSE(e.is_directory()) << e.path();
        EXPECT_FALSE(fsys::exists(alt_dir()));
        EXPECT_EQ(qdtest::read_file(qd_dir() / "qd8.qdx"), "c:\\qd\\\r\nd:\\\r\n");
    }
}

// A list in the root of a drive moves out of it; the root stays.
TEST_F(MoveIndexList, ARootSourceIsNotRemoved) {
    fsys::remove_all(alt_dir());
    make_list(croot.path(), "C:\\");
    before = files_in(croot.path());
    move("c:\\\rc:\\neu\r");
    expect_moved_to(croot.path() / "neu");
    EXPECT_FALSE(fsys::exists(croot.path() / "qd6.qdx"));
    EXPECT_FALSE(keys->shown(0, "T207"));
    EXPECT_FALSE(keys->shown(0, "T41"));
}

TEST_F(MoveIndexList, ASourceThatIsNoIndexListIsAskedAgain) {
    fsys::create_directories(croot.path() / "EMPTY");
    move("c:\\empty\rc:\\missing\r\x1b");
    EXPECT_TRUE(keys->shown(5, "Indexliste nicht zu finden. c:\\empty\\"));
    EXPECT_TRUE(keys->shown(5, "T204"));   // the missing one: code 0 is no source
    EXPECT_TRUE(keys->shown(5, ends_in_78("T204")));
    EXPECT_FALSE(keys->shown(5, "T205"));
    EXPECT_EQ(files_in(alt_dir()), before);
}

TEST_F(MoveIndexList, TooLittleSpaceRemovesTheNewTarget) {
    dos::Settings s = two_drives(croot, droot);
    s.free_bytes = {{'D', 64 * 1024}};
    start(s);
    move("c:\\alt\rd:\\neu\r");
    EXPECT_TRUE(keys->shown(5, ends_in_78("T229 d:\\neu")));
    EXPECT_FALSE(fsys::exists(droot.path() / "neu"));
    EXPECT_EQ(files_in(alt_dir()), before);
}

// A target directory that cannot be made: nothing is touched, the record goes.
TEST_F(MoveIndexList, ATargetThatCannotBeMade) {
    move("c:\\alt\rc:\\nowhere\\deeper\r");
    EXPECT_TRUE(keys->shown(0, "T206 c:\\nowhere\\deeper"));
    EXPECT_EQ(files_in(alt_dir()), before);
}

// Without qds.bat the files still move and the utility follows them; the
// batch files and the register are not touched.
TEST_F(MoveIndexList, WithoutSearchBatchTheFilesStillMove) {
    fsys::remove(alt_dir() / "qds.bat");
    before.erase("qds.bat");
    ss.selected_path = "c:\\alt\\";
    move("c:\\alt\rc:\\neu\r");
    expect_moved_to(croot.path() / "neu");
    EXPECT_TRUE(keys->shown(1, "qds.bat"));
    EXPECT_EQ(qdtest::read_file(qd_dir() / "qd8.qdx"), "c:\\qd\\\r\nc:\\alt\\\r\n");
    EXPECT_EQ(ss.selected_path, "c:\\neu\\");
}

// A source file held open elsewhere stops the move before anything of the
// source goes; the same move given again completes it.
TEST_F(MoveIndexList, AStoppedMoveIsCarriedOnByTheSameMove) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::open_file("C:\\ALT\\QD3.QDX", dos::kRead | dos::kDenyWrite, h), 0);
    move("c:\\alt\rc:\\neu\r");
    EXPECT_TRUE(keys->shown(0, "T41 qd*.*"));
    dos::close_file(h);
    // Each file is whole in the source; the record names the target.
    for (auto& [name, bytes] : before) EXPECT_EQ(qdtest::read_file(alt_dir() / name), bytes) << name;
    ASSERT_TRUE(fsys::exists(alt_dir() / "qdmove.qdx"));
    // Another existing directory is still refused, the same one is taken.
    qdtest::write_file(croot.path() / "OTHER" / "note.txt", "x");
    move("c:\\alt\rc:\\other\r");
    EXPECT_TRUE(keys->shown(5, "T205"));
    move("c:\\alt\rc:\\neu\r");
    expect_moved_to(croot.path() / "neu");
    EXPECT_FALSE(fsys::exists(alt_dir()));
    EXPECT_EQ(qdtest::read_file(qd_dir() / "qd8.qdx"), "c:\\qd\\\r\nc:\\neu\\\r\n");
}

// A source whose files are partly deleted (its copies complete) is taken
// only with the target its record names.
TEST_F(MoveIndexList, AHalfDeletedSourceGoesOnlyToItsTarget) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::open_file("C:\\ALT\\QD3.QDX", dos::kRead | dos::kDenyNone, h), 0);
    move("c:\\alt\rc:\\neu\r");   // copies done; the delete stops at the open file
    EXPECT_TRUE(keys->shown(0, "T41 qd*.*"));
    dos::close_file(h);
    EXPECT_FALSE(fsys::exists(alt_dir() / "qd6.qdx"));
    EXPECT_TRUE(fsys::exists(alt_dir() / "qd3.qdx"));
    move("c:\\alt\rc:\\third\r\x1b");
    EXPECT_TRUE(keys->shown(5, "Indexliste nicht zu finden. c:\\alt\\"));
    EXPECT_FALSE(fsys::exists(croot.path() / "third"));
    move("c:\\alt\rc:\\neu\r");
    expect_moved_to(croot.path() / "neu");
    EXPECT_FALSE(fsys::exists(alt_dir()));
}

// The program directory's own list: the register and the programs' batch
// files move with it and name the new place.
TEST_F(MoveIndexList, TheProgramDirectoryListTakesTheRegisterAlong) {
    before = files_in(qd_dir());
    move("c:\\qd\rc:\\neu\r");
    fsys::path moved = croot.path() / "neu";
    expect_moved_to(moved);
    EXPECT_EQ(qdtest::read_file(moved / "qd8.qdx"), "c:\\neu\\\r\nc:\\alt\\\r\n");
    EXPECT_EQ(qdtest::read_file(moved / "qds.bat"), qd::store::short_form(qd::store::Variant::U, "qds.bat", "c:\\neu"));
    EXPECT_EQ(qdtest::read_file(alt_dir() / "qds.bat"),
              qd::store::full_form(qd::store::Variant::U, "qds.bat", "c:\\neu", "c:\\alt"));
    EXPECT_EQ(ss.selected_path, "c:\\neu\\");
    EXPECT_EQ(ss.program_dir, "c:\\neu\\");
}

}  // namespace
