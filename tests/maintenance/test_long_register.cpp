// Menus M and T on an installation whose register is longer than any one
// block the utility reads: a move or an update puts every line back byte for
// byte but the one it changes, the drive change reaches every listed index
// list however far down the register it stands, and a register too long to
// hold is refused with its file error before anything is written.
#include <gtest/gtest.h>

#include <functional>

#include "maintenance/document_move.h"
#include "maintenance/move_index_list.h"
#include "store/index_register.h"
#include "tests/maintenance/test_document_move_kit.h"

namespace {

using namespace doctest;

// Index lists of the register that lie in no directory, `bytes` of them.
std::string filler(size_t bytes, const std::string& tag) {
    std::string r;
    for (int i = 0; r.size() < bytes; ++i) r += "c:\\" + tag + std::string(60, 'x') + std::to_string(i) + "\\\r\n";
    return r;
}

const std::string kFileError = "Datei nicht zu finden oder defekt. ";

class LongRegisterMove : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        make_installation();
    }
};

TEST_F(LongRegisterMove, MoveAndUpdateKeepEveryLineButTheOneTheyChange) {
    const std::string reg = "c:\\qd\\\r\n" + filler(0x10000 + 500, "vor") + "c:\\alt\\\r\n" + filler(3000, "nach");
    ASSERT_GT(reg.find("c:\\alt\\"), 0x10000u);
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string expected;
    };
    std::string moved = reg;
    moved.replace(reg.find("c:\\alt\\"), 7, "c:\\neu\\");
    const Case cases[] = {
        {"move", [this] {
             keys->type("c:\\alt\rc:\\neu\r");
             qd::maintenance::move_index_list(fs, *ui, ss);
         }, moved},
        {"update", [this] {
             ASSERT_EQ(dos::change_dir("C:\\QD"), 0);
             keys->type("c:\r");
             qd::maintenance::update_batch_files(fs, *ui, ss);
         }, reg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qdtest::write_file(qd_dir() / "qd8.qdx", reg);
        c.run();
        std::string now = qdtest::read_file(qd_dir() / "qd8.qdx");
        EXPECT_EQ(now.size(), c.expected.size());
        EXPECT_TRUE(now == c.expected);
    }
}

TEST_F(LongRegisterMove, TooLongToHoldStopsTheMoveWithItsFileError) {
    const std::string reg = "c:\\qd\\\r\nc:\\alt\\\r\n" + filler(qd::store::kRegisterMax, "mehr");
    qdtest::write_file(qd_dir() / "qd8.qdx", reg);
    Files before = files_in(alt_dir());
    keys->type("c:\\alt\rc:\\neu\r");
    qd::maintenance::move_index_list(fs, *ui, ss);
    keys->look();
    EXPECT_TRUE(keys->shown(1, kFileError + "c:\\qd\\qd8.qdx"));
    EXPECT_TRUE(qdtest::read_file(qd_dir() / "qd8.qdx") == reg);
    EXPECT_FALSE(fsys::exists(qd_dir() / "qd8t.qdx"));
    // Nothing of the source went; the same move given again carries on.
    for (auto& [name, bytes] : before) EXPECT_EQ(qdtest::read_file(alt_dir() / name), bytes) << name;
}

class LongRegisterDrive : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        fsys::create_directories(droot.path() / "data");
        make_index({{"c:\\docs\\", "Briefe"}}, {0});
        fsys::create_directories(croot.path() / "two");
        qdtest::write_file(two_table(), table_of({{"c:\\x\\", "X"}}));
    }
    fsys::path two_table() const { return croot.path() / "two" / "qd4.qdx"; }
    void change_drive() {
        keys->type("d:\\data\r");
        qd::maintenance::change_document_drive(fs, *ui, ss);
        keys->look();
    }
};

// The register lies in the current directory; the list named past its first
// kilobyte gets the new letter as the first one does.
TEST_F(LongRegisterDrive, ReachesAListPastTheFirstKilobyte) {
    std::string reg = "c:\\qd\\\r\n" + filler(1500, "weg") + "c:\\two\\\r\n";
    ASSERT_GT(reg.find("c:\\two\\"), 1024u);
    qdtest::write_file(croot.path() / "qd8.qdx", reg);
    change_drive();
    EXPECT_EQ(table(), table_of({{"D:\\docs\\", "Briefe"}}));
    EXPECT_EQ(qdtest::read_file(two_table()), table_of({{"D:\\x\\", "X"}}));
}

TEST_F(LongRegisterDrive, TooLongToHoldChangesNoListAndSaysSo) {
    std::string reg = "c:\\qd\\\r\nc:\\two\\\r\n" + filler(qd::store::kRegisterMax, "mehr");
    qdtest::write_file(croot.path() / "qd8.qdx", reg);
    std::string table_before = table();
    change_drive();
    EXPECT_TRUE(keys->shown(1, kFileError + "c:\\qd8.qdx"));
    EXPECT_TRUE(table() == table_before);
    EXPECT_EQ(qdtest::read_file(two_table()), table_of({{"c:\\x\\", "X"}}));
}

}  // namespace
