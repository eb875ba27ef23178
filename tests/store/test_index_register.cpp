// The index-list register qd8.qdx read and written whole on real files:
// every line kept however long the register, a register too long to hold
// refused before anything is written, and the lines as the screens see them.
#include "store/index_register.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace {

namespace fsys = std::filesystem;
using qd::store::kRegisterMax;

// A register of at least `bytes` bytes, one distinct directory a line.
std::string register_of(size_t bytes) {
    std::string r;
    for (int i = 0; r.size() < bytes; ++i) r += "c:\\index\\liste" + std::to_string(i) + "\\\r\n";
    return r;
}

class IndexRegister : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root); }
    fsys::path reg() const { return root.path() / "QD" / "qd8.qdx"; }
    std::string read_back() const { return qdtest::read_file(reg()); }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST(RegisterLines, SplitAtLineEndsEmptyLinesDroppedCtrlZEnds) {
    EXPECT_EQ(qd::store::register_lines("c:\\qd\\\r\n\r\nc:\\a\\\nc:\\b\x1a" "c:\\c\\\r\n"),
              (std::vector<std::string>{"c:\\qd\\", "c:\\a\\", "c:\\b"}));
    EXPECT_TRUE(qd::store::register_lines("").empty());
    // No limit on where a line lies: the last one of a long register is there.
    std::string big = register_of(70000) + "c:\\late\\\r\n";
    std::vector<std::string> lines = qd::store::register_lines(big);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "c:\\late\\");
}

TEST_F(IndexRegister, MissingIsEmptyAndTold) {
    fsys::create_directories(root.path() / "QD");
    std::string bytes = "left over";
    bool found = true;
    EXPECT_EQ(qd::store::read_register_bytes(fs, "c:\\qd\\", bytes, &found), qd::kStatusOk);
    EXPECT_FALSE(found);
    EXPECT_EQ(bytes, "");
}

// Registers past every block and buffer size a reader might have used: each
// read whole, and put back whole with one line more.
TEST_F(IndexRegister, EveryLengthUpToTheLimitIsReadAndAppendedWhole) {
    for (size_t size : {size_t{1500}, size_t{0x10000 + 17}, size_t{300000}}) {
        SCOPED_TRACE(size);
        std::string old = register_of(size);
        qdtest::write_file(reg(), old);
        std::string bytes;
        bool found = false;
        ASSERT_EQ(qd::store::read_register_bytes(fs, "c:\\qd", bytes, &found), qd::kStatusOk);
        EXPECT_TRUE(found);
        EXPECT_TRUE(bytes == old);
        ASSERT_EQ(qd::store::append_register_line(fs, "c:\\qd\\", "c:\\neu\\"), qd::kStatusOk);
        EXPECT_TRUE(read_back() == old + "c:\\neu\\\r\n");
        EXPECT_FALSE(fsys::exists(root.path() / "QD" / "qd8t.qdx"));
    }
}

TEST_F(IndexRegister, LongerThanTheLimitIsRefusedAndLeftAsItIs) {
    std::string old = register_of(kRegisterMax + 1);
    qdtest::write_file(reg(), old);
    std::string bytes;
    bool found = false;
    EXPECT_EQ(qd::store::read_register_bytes(fs, "c:\\qd\\", bytes, &found), qd::store::kRegisterTooLong);
    EXPECT_TRUE(found);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(qd::store::append_register_line(fs, "c:\\qd\\", "c:\\neu\\"), qd::store::kRegisterTooLong);
    EXPECT_TRUE(read_back() == old);
    EXPECT_FALSE(fsys::exists(root.path() / "QD" / "qd8t.qdx"));
    // Exactly the limit is still taken.
    old.resize(kRegisterMax);
    qdtest::write_file(reg(), old);
    EXPECT_EQ(qd::store::read_register_bytes(fs, "c:\\qd\\", bytes), qd::kStatusOk);
    EXPECT_EQ(bytes.size(), kRegisterMax);
}

TEST_F(IndexRegister, AppendAfterALastLineWithoutEndOrAfterCtrlZ) {
    struct Case {
        const char* old;
        const char* now;
    };
    const Case cases[] = {
        {"c:\\qd\\", "c:\\qd\\\r\nc:\\neu\\\r\n"},
        {"c:\\qd\\\r\n\x1a\x1a", "c:\\qd\\\r\nc:\\neu\\\r\n"},
        {"", "c:\\neu\\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old);
        qdtest::write_file(reg(), c.old);
        ASSERT_EQ(qd::store::append_register_line(fs, "c:\\qd\\", "c:\\neu\\"), qd::kStatusOk);
        EXPECT_EQ(read_back(), c.now);
    }
}

TEST(RegisterKeyAndBytes, LowerCaseWithoutBackslashAndEveryLineEnded) {
    EXPECT_EQ(qd::store::register_key("C:\\QD\\"), "c:\\qd");
    EXPECT_EQ(qd::store::register_key("c:\\qd"), "c:\\qd");
    EXPECT_EQ(qd::store::register_bytes({"c:\\qd", "c:\\a\\"}), "c:\\qd\\\r\nc:\\a\\\r\n");
}

}  // namespace
