#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "core/messages.h"
#include "store/file_set.h"
#include "store/locate.h"
#include "tests/store/index_fixture.h"

using namespace qd::store;
namespace fsys = std::filesystem;

namespace {

class PatternCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        qd::load_standard_messages(fs);
        fsys::create_directories(src());
        fsys::create_directories(dst());
    }
    fsys::path src() { return root.path() / "SRC"; }
    fsys::path dst() { return root.path() / "DST"; }
    void file(const std::string& name, size_t size, uint16_t time = 0x5A3C) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + name.size()) & 0xFF);
        qdtest::write_file(src() / name, bytes);
        ASSERT_TRUE(qdtest::set_dos_time("C:\\SRC\\" + name, time, 0x5A21));
    }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST_F(PatternCopyTest, CopiesMatchingFilesWithTheirDateAndTime) {
    file("qd1.qdx", 200, 0x6001);
    file("qd3.qdx", 150000, 0x6002);  // several buffers
    file("qds.bat", 30);
    ASSERT_EQ(pattern_copy(fs, "c:\\src", "c:\\dst", "qd*.qdx", false), qd::kStatusOk);
    for (const char* name : {"qd1.qdx", "qd3.qdx"}) {
        EXPECT_EQ(qdtest::read_file(dst() / name), qdtest::read_file(src() / name)) << name;
        uint16_t t1 = 0, d1 = 0, t2 = 0, d2 = 0;
        ASSERT_TRUE(qdtest::get_dos_time(std::string("C:\\SRC\\") + name, t1, d1));
        ASSERT_TRUE(qdtest::get_dos_time(std::string("C:\\DST\\") + name, t2, d2));
        EXPECT_EQ(t2, t1) << name;
        EXPECT_EQ(d2, d1) << name;
    }
    EXPECT_FALSE(fsys::exists(dst() / "qds.bat"));
    EXPECT_TRUE(fsys::exists(src() / "qd1.qdx"));
}

// A file the target holds in another case is copied over, not doubled, whatever
// case the directories are given in.
TEST_F(PatternCopyTest, TargetFileInAnotherCaseIsReplaced) {
    file("qd1.qdx", 3000);
    qdtest::write_file(dst() / "QD1.QDX", "old");
    ASSERT_EQ(pattern_copy(fs, "C:\\Src\\", "c:\\DST\\", "QD1.QDX", false), qd::kStatusOk);
    std::vector<std::string> in_target;
    for (auto& e : fsys::directory_iterator(dst())) in_target.push_back(e.path().filename().string());
    EXPECT_EQ(in_target, (std::vector<std::string>{"QD1.QDX"}));
    EXPECT_EQ(qdtest::read_file(dst() / "QD1.QDX"), qdtest::read_file(src() / "qd1.qdx"));
}

TEST_F(PatternCopyTest, MoveDeletesEachSourceAfterItsCopy) {
    file("qd1.qdx", 10);
    file("qd2.qdx", 0);
    ASSERT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", true), qd::kStatusOk);
    EXPECT_FALSE(fsys::exists(src() / "qd1.qdx"));
    EXPECT_FALSE(fsys::exists(src() / "qd2.qdx"));
    EXPECT_EQ(fsys::file_size(dst() / "qd1.qdx"), 10u);
    EXPECT_EQ(fsys::file_size(dst() / "qd2.qdx"), 0u);
}

TEST_F(PatternCopyTest, NoMatchIsSuccess) {
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "qd*.qdx", true), qd::kStatusOk);
    EXPECT_EQ(pattern_copy(fs, "c:\\nowhere\\", "c:\\dst\\", "qd*.qdx", true), qd::kStatusOk);
}

// One directory in two spellings would copy every file onto itself and
// destroy it at the create: refused like the same string.
TEST_F(PatternCopyTest, SameDirectoryIsRefused) {
    file("qd1.qdx", 500);
    fsys::create_directories(src() / "SUB");
    const std::pair<const char*, const char*> pairs[] = {
        {"\\", "\\"},
        {"c:\\src\\", "c:\\src\\"},
        {"c:\\src\\", "C:\\SRC\\"},
        {"c:\\src", "c:\\src\\"},
        {"c:\\src\\sub\\..\\", "c:\\src\\"},
        {"c:\\src\\.\\", "\\src"},
        {"src\\", "c:\\src\\"},
        {"s:\\", "c:\\src\\"},
        {"c:\\SRC\\SUB\\..", "s:"},
    };
    // A second drive letter set up on the same host directory.
    dos::Settings s = dos::settings();
    s.drives.emplace_back('S', src().string());
    dos::configure(s);
    for (auto [a, b] : pairs) {
        EXPECT_EQ(pattern_copy(fs, a, b, "*.*", true), kCopySameDirectory) << a << " " << b;
        EXPECT_EQ(fsys::file_size(src() / "qd1.qdx"), 500u) << a << " " << b;
    }
}

// Where a drive cannot be told (a letter no drive has, a drive not set up,
// one whose host directory is gone) the copy refuses exactly the pairs that
// the index list's own comparison takes for one directory, and loses nothing.
TEST_F(PatternCopyTest, RefusesWhatTheDirectoryComparisonTakesForOne) {
    file("qd1.qdx", 500);
    dos::Settings s = dos::settings();
    s.drives.emplace_back('N', (root.path() / "GONE").string());
    dos::configure(s);
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"q:\\x", "Q:\\X\\", true},        // drive not set up: the path alone tells it
        {"q:\\x", "q:\\y", false},
        {"q:x", "Q:X", true},              // relative, no current directory to tell: as written, case aside
        {"1:\\x", "1:\\X\\", true},        // no such drive letter: as written, case aside
        {"n:\\x\\", "N:\\X", true},        // host directory missing
        {"n:x", "n:\\x", true},           // its current directory is its root
        {"n:\\x", "n:\\y", false},
        {"c:\\src\\", "q:\\src\\", false},  // nothing can be created there
        {"c:\\src\\", "n:\\src\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(same_directory(c.a, c.b), c.same);
        qd::Status st = pattern_copy(fs, c.a, c.b, "*.*", true);
        EXPECT_EQ(st == kCopySameDirectory, c.same) << qd::status_code(st);
        EXPECT_EQ(fsys::file_size(src() / "qd1.qdx"), 500u);
    }
}

TEST_F(PatternCopyTest, FailureStatuses) {
    file("qd1.qdx", 100);
    // The source held deny-all by another handle cannot be opened.
    dos::Handle other = 0;
    ASSERT_EQ(dos::open_file("C:\\SRC\\QD1.QDX", dos::kRead | dos::kDenyAll, other), 0);
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", true), kCopyReadFailed);
    dos::close_file(other);
    EXPECT_FALSE(fsys::exists(dst() / "qd1.qdx"));

    // A missing target directory: the create fails.
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\none\\", "*.*", true), kCopyCreateFailed);
    EXPECT_TRUE(fsys::exists(src() / "qd1.qdx"));

    // A source still open elsewhere is copied but cannot be deleted.
    ASSERT_EQ(dos::open_file("C:\\SRC\\QD1.QDX", dos::kRead | dos::kDenyNone, other), 0);
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", true), qd::kDeleteDenied);
    dos::close_file(other);
    EXPECT_TRUE(fsys::exists(src() / "qd1.qdx"));
    EXPECT_EQ(fsys::file_size(dst() / "qd1.qdx"), 100u);
}

TEST_F(PatternCopyTest, NoMemoryForTheBuffer) {
    file("qd1.qdx", 100);
    uint16_t seg = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(dos::largest_free_block(), seg, largest), 0);
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", true), kCopyNoMemory);
    EXPECT_TRUE(fsys::exists(src() / "qd1.qdx"));
    EXPECT_FALSE(fsys::exists(dst() / "qd1.qdx"));
    dos::free_memory(seg);
    // The buffer is given back after every copy.
    uint16_t free_before = dos::largest_free_block();
    EXPECT_EQ(pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", false), qd::kStatusOk);
    EXPECT_EQ(dos::largest_free_block(), free_before);
}

// A move onto a disk that fills up: a real small file system in a mount
// namespace of this process only.
TEST_F(PatternCopyTest, FullDiskStopsTheMoveAtTheFileThatFailed) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs root and a mount namespace";
    fsys::path small = root.path() / "SMALL";
    fsys::create_directories(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=200k"), 0);
    dos::Settings s = dos::settings();
    s.drives.emplace_back('D', small.string());
    dos::configure(s);

    file("qd1.qdx", 50 * 1024);
    file("qd2.qdx", 50 * 1024);
    file("qd3.qdx", 150 * 1024);  // does not fit any more
    file("qd4.qdx", 1024);
    qd::Status st = pattern_copy(fs, "c:\\src\\", "d:\\", "qd*.qdx", true);
    std::vector<std::string> in_target;
    for (auto& e : fsys::directory_iterator(small)) in_target.push_back(e.path().filename().string());
    std::sort(in_target.begin(), in_target.end());
    umount(small.c_str());

    EXPECT_EQ(st, kCopyWriteFailed);
    EXPECT_FALSE(fsys::exists(src() / "qd1.qdx"));
    EXPECT_FALSE(fsys::exists(src() / "qd2.qdx"));
    EXPECT_EQ(fsys::file_size(src() / "qd3.qdx"), 150u * 1024);
    EXPECT_EQ(fsys::file_size(src() / "qd4.qdx"), 1024u);
    // The earlier files are only in the target; no partial copy is left.
    EXPECT_EQ(in_target, (std::vector<std::string>{"qd1.qdx", "qd2.qdx"}));
}

}  // namespace
