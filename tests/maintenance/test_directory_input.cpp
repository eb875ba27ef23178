// The directory input: what an accepted line names, the keys it takes, and
// the free-space test of the move.
#include <gtest/gtest.h>

#include "maintenance/directory_input.h"
#include "maintenance/free_space.h"
#include "tests/maintenance/test_move_kit.h"

namespace {

using namespace movetest;
using namespace qd::maintenance;

// Fixture with a known layout for the resolver: C: holds WORK, QD and the file a.txt, D: holds
// TEXTE. C: stands in \WORK, so a result of c:\archiv shows that a bare name is taken from the
// root and not from the current directory, while an empty line gives c:\work.
class DirectoryInput : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        fsys::create_directories(croot.path() / "WORK");
        fsys::create_directories(croot.path() / "QD");
        qdtest::write_file(croot.path() / "a.txt", "x");
        fsys::create_directories(droot.path() / "TEXTE");
        ASSERT_EQ(dos::change_dir("C:\\WORK"), 0);
    }
};

TEST_F(DirectoryInput, WhatALineNames) {
    const struct {
        const char* typed;
        int code;
        const char* path;
        bool d_at_root = true;
    } cases[] = {
        {"", kDirCurrent, "c:\\work"},
        {"archiv", kDirNew, "c:\\archiv"},
        {"\\archiv", kDirNew, "c:\\archiv"},
        {"qd", kDirExisting, "c:\\qd"},
        {"c:\\qd\\", kDirExisting, "c:\\qd\\"},
        {"a.txt", kDirExisting, "c:\\a.txt"},
        {"d:", kDirDriveAtRoot, "d:\\"},
        {"d:", kDirExisting, "d:\\texte", false},
        {"d:\\", kDirRoot, "d:\\"},
        {"d:\\texte\\neu", kDirNew, "d:\\texte\\neu"},
        {"x:", kDirNew, "x:"},
        {"x:\\", kDirRoot, "x:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // What d: names depends on where D: stands: at the root it gives kDirDriveAtRoot and d:\,
        // inside \TEXTE it gives kDirExisting and d:\texte. The directory is set again for each
        // case, so no case inherits it from the one before.
        ASSERT_EQ(dos::change_dir(c.d_at_root ? "D:\\" : "D:\\TEXTE"), 0);
        std::string path = "unchanged";
        EXPECT_EQ(resolve_directory_input(fs, c.typed, path), c.code);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(DirectoryInput, KeysAndEcho) {
    // Capitals are kept small, other characters ignored, backspace removes.
    keys->type("Ar*ch?IVx\b \r");
    std::string path;
    EXPECT_EQ(directory_input(fs, *ui, 4, 202, kDirInputMax, path), kDirNew);
    EXPECT_EQ(path, "c:\\archiv");
    // The prompt centred on row 8, the completed path after it.
    std::string prompt = "T202 ";
    // The five characters of the prompt start at column 40 - 2 = 38, and the nine after them are
    // c:\archiv. Argument 4 of the call lands on row 8, as 5 lands on row 9 in the test of empty
    // input.
    size_t column = 40 - prompt.size() / 2;
    EXPECT_EQ(dos::video_row_text(8).substr(column, prompt.size() + 9), prompt + "c:\\archiv");
}

TEST_F(DirectoryInput, The65thCharacterIsNotTaken) {
    std::string typed(64, 'a');
    // Both b and c come after the limit is reached and are dropped, yet Enter still ends the input
    // with the 64 characters before them.
    keys->type(typed + "bc\r");
    std::string path;
    EXPECT_EQ(directory_input(fs, *ui, 4, 202, kDirInputMax, path), kDirNew);
    EXPECT_EQ(path, "c:\\" + typed);
    // A smaller limit is kept as well.
    keys->type("abcdef\r");
    EXPECT_EQ(directory_input(fs, *ui, 4, 202, 3, path), kDirNew);
    EXPECT_EQ(path, "c:\\abc");
}

TEST_F(DirectoryInput, CancelKeysLeaveThePathAlone) {
    for (std::string key : {"\x05", "\x1b"}) {
        keys->type("abc" + key);
        std::string path = "kept";
        EXPECT_EQ(directory_input(fs, *ui, 4, 202, kDirInputMax, path), kDirCancelled);
        EXPECT_EQ(path, "kept");
    }
    // The end of the input leaves as Esc does.
    std::string path = "kept";
    EXPECT_EQ(directory_input(fs, *ui, 4, 202, kDirInputMax, path), kDirCancelled);
}

TEST_F(DirectoryInput, EmptyInputShowsTheCurrentDirectory) {
    keys->type("\r");
    std::string path;
    EXPECT_EQ(directory_input(fs, *ui, 5, 203, kDirInputMax, path), kDirCurrent);
    EXPECT_NE(dos::video_row_text(9).find("T203 c:\\work"), std::string::npos);
}

// Clusters from the drive's free space: a file takes (size div cluster) + 1.
TEST_F(DirectoryInput, FreeSpaceArithmetic) {
    // The needed clusters must stay below the free ones, so 2 needed with 2 free is refused and
    // with 3 free accepted. In the last case 300 MB in clusters of 16 MB gives 18, plus 1 is 19,
    // and two such files need 38.
    const struct {
        const char* name;
        uint64_t free_bytes;
        std::vector<size_t> sizes;
        bool fits;
        uint32_t needed;
    } cases[] = {
        {"one file of one cluster needs 2, 2 free", 2 * 512, {512}, false, 2},
        {"one file of one cluster needs 2, 3 free", 3 * 512, {512}, true, 2},
        {"just under a cluster", 3 * 512, {511}, true, 1},
        {"three empty files", 4 * 512, {0, 0, 0}, true, 3},
        {"no file does not fit", 100 * 512, {}, false, 0},
        // 4 TB free: clusters scale, the sum stays exact in 32 bits.
        {"a large disk", 4ull << 40, {300u << 20, 300u << 20}, true, 2 * (300u / 16 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dos::Settings s = two_drives(croot, droot);
        s.free_bytes = {{'D', c.free_bytes}};
        start(s);
        fsys::path src = croot.path() / "SRC";
        fsys::remove_all(src);
        fsys::create_directories(src);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            std::ofstream f(src / ("f" + std::to_string(i)), std::ios::binary);
            if (c.sizes[i]) {
                // Seeking to the last byte and writing only that gives a file of the exact size
                // without writing 300 MB. Size 0 skips this, because 0 - 1 would wrap to a huge
                // offset.
                f.seekp(static_cast<std::streamoff>(c.sizes[i] - 1));
                f.put('x');
            }
        }
        SpaceCount count;
        // Drive 4 is D:, the one whose free space the case sets, while the files counted lie on
        // C:.
        EXPECT_EQ(files_fit(fs, 4, "c:\\src", &count), c.fits);
        EXPECT_EQ(count.needed_clusters, c.needed);
        EXPECT_EQ(count.files, c.sizes.size());
    }
}

TEST_F(DirectoryInput, FreeSpaceOfAMissingDrive) {
    qdtest::write_file(croot.path() / "SRC" / "f", "x");
    EXPECT_FALSE(files_fit(fs, 24, "c:\\src\\"));
}

}  // namespace
