// Menus G and D on an installation whose register is longer than any one
// block the utility reads: every line comes back byte for byte but the one
// the operation changes, and a register too long to hold is refused with its
// file error before anything of the installation changes.
#include <gtest/gtest.h>

#include <functional>

#include "setup/delete_index_list.h"
#include "store/index_register.h"
#include "test_sub_index_fixture.h"

namespace setuptest {
namespace {

// Index lists of the register that lie in no directory, `bytes` of them.
std::string filler(size_t bytes, const std::string& tag) {
    std::string r;
    for (int i = 0; r.size() < bytes; ++i) r += "c:\\" + tag + "\\liste" + std::to_string(i) + "\\\r\n";
    return r;
}

class LongRegisterTest : public IndexListTest {
protected:
    void SetUp() override {
        IndexListTest::SetUp();
        qd::store::cr_set(ss.working, Cw::yesvalue, 'j' | ('J' << 8));
        qd::store::cr_set(ss.working, Cw::novalue, 'n' | ('N' << 8));
        make_index_list("alt");
        make_index_list("sub");
        qdtest::write_file(qd / "qdsearch.exe", "program");
    }
    void run_g(const std::string& keys) {
        type(keys);
        qd::setup::IndexListEnv e = env();
        qd::setup::sub_index_list(e);
    }
    void run_d(const std::string& keys) {
        type(keys);
        qd::setup::IndexListEnv e = env();
        qd::setup::delete_index_list(e);
    }
    static std::string without(std::string s, const std::string& line) {
        size_t at = s.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) s.erase(at, line.size());
        return s;
    }
};

struct Rewrite {
    const char* what;
    std::function<void()> run;
    const char* register_after;   // the directory (below C:) whose qd8.qdx to read
    std::function<std::string(const std::string&)> expected;
};

// The lines of the lists the operations act on lie past the first 64 KB, and
// more lines follow them.
TEST_F(LongRegisterTest, GAndDKeepEveryLineButTheOneTheyChange) {
    const std::string reg = "c:\\qd\\\r\n" + filler(0x10000 + 500, "vor") + "c:\\alt\\\r\nc:\\sub\\\r\n" +
                            filler(3000, "nach");
    ASSERT_GT(reg.find("c:\\alt\\"), 0x10000u);
    const Rewrite cases[] = {
        {"G: a sub index list is appended",
         [this] { run_g("c:\\neu\re"); }, "QD",
         [](const std::string& r) { return r + "c:\\neu\\\r\n"; }},
        {"D: a list is deleted", [this] { run_d("c:\\sub\rj"); }, "QD",
         [](const std::string& r) { return without(r, "c:\\sub\\\r\n"); }},
        {"D: the programs move into another list",
         [this] { run_d("c:\\qd\rc:\\alt\rj  e"); }, "alt",
         [](const std::string& r) { return without(r, "c:\\qd\\\r\n"); }},
    };
    for (const Rewrite& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(root.path());
        fsys::create_directories(root.path());
        SetUp();
        qdtest::write_file(qd / "qd8.qdx", reg);
        c.run();
        std::string now = qdtest::read_file(root.path() / c.register_after / "qd8.qdx");
        std::string want = c.expected(reg);
        EXPECT_EQ(now.size(), want.size());
        EXPECT_TRUE(now == want);
    }
}

TEST_F(LongRegisterTest, TooLongToHoldIsRefusedWithItsFileErrorAndNothingChanges) {
    const std::string reg = "c:\\qd\\\r\nc:\\alt\\\r\nc:\\sub\\\r\n" + filler(qd::store::kRegisterMax, "mehr");
    const std::string file_error = "Datei nicht zu finden oder defekt. c:\\qd\\qd8.qdx";
    const Rewrite cases[] = {
        {"G", [this] { run_g("c:\\neu\re"); }, "QD", nullptr},
        {"D: delete", [this] { run_d("c:\\sub\rj"); }, "QD", nullptr},
        {"D: the programs move", [this] { run_d("c:\\qd\rc:\\alt\rj  e"); }, "QD", nullptr},
    };
    for (const Rewrite& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(root.path());
        fsys::create_directories(root.path());
        SetUp();
        qdtest::write_file(qd / "qd8.qdx", reg);
        std::string alt_batch = qdtest::read_file(root.path() / "alt" / "qds.bat");
        c.run();
        EXPECT_TRUE(watcher->saw(1, file_error));
        EXPECT_TRUE(qdtest::read_file(qd / "qd8.qdx") == reg);
        EXPECT_FALSE(fsys::exists(qd / "qd8t.qdx"));
        EXPECT_FALSE(fsys::exists(root.path() / "neu"));
        EXPECT_TRUE(fsys::exists(root.path() / "sub" / "qd1.qdx"));
        EXPECT_TRUE(fsys::exists(qd / "qd1.qdx"));
        EXPECT_FALSE(fsys::exists(root.path() / "alt" / "qdsearch.exe"));
        EXPECT_EQ(qdtest::read_file(root.path() / "alt" / "qds.bat"), alt_batch);
    }
}

}  // namespace
}  // namespace setuptest
