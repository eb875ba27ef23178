// Find first / next: DOS wildcards on name and extension, any case, entries
// in order of name, attribute filtering, the error numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

using qdtest::TempDir;
namespace fs = std::filesystem;

// Fills the directory with names chosen to separate the matching rules: mixed case, two dots, no
// extension, a subdirectory with a file in it, and a directory that looks like a file name. Tests
// run a whole search through found and compare one string, so a wrong match, spelling or order
// shows at once.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root_);
        for (const char* name : {"qd1.qdx", "QD3.QDX", "qd7a.qdx", "Qd7B.qdx", "qd7m.qdx",
                                 "qd7.qdx.bak", "qdd.qdx", "qdd1.qdx", "qdd12.qdx", "readme",
                                 "Sub/inner.txt"})
            qdtest::write_file(root_.path() / name, "12345");
        fs::create_directories(root_.path() / "Qd9.qdx");  // a directory that matches qd*.qdx
    }

    // Returns the names in the order found, joined by spaces, or "error n" if the search fails at
    // the start. Along the way it checks that a finished search keeps answering kNoMoreFiles when
    // asked again.
    static std::string found(const std::string& pattern, uint16_t attributes) {
        dos::FindData fd;
        uint16_t e = dos::find_first(pattern, attributes, fd);
        if (e != dos::kOk) return "error " + std::to_string(e);
        std::string names;
        // find_first has already filled in the first entry, so the name is added before find_next
        // is called.
        do names += (names.empty() ? "" : " ") + fd.name;
        while (dos::find_next(fd) == dos::kOk);
        EXPECT_EQ(dos::extended_error(), dos::kNoMoreFiles);
        EXPECT_EQ(dos::find_next(fd), dos::kNoMoreFiles);
        return names;
    }

    TempDir root_;
};

TEST_F(FindTest, Patterns) {
    struct Case {
        const char* pattern;
        uint16_t attributes;
        const char* names;
    };
    // A '?' at the end of a field also matches nothing, so "qdd?" takes qdd and qdd1 but not
    // qdd12. "*" without a dot asks for an empty extension and finds only readme. The directory
    // attribute adds directories to the files and does not replace them; "." and ".." appear in a
    // subdirectory but not in the root. Error 2 means no match, error 3 a bad path or drive.
    const Case cases[] = {
        {"qd7*.qdx", 0, "qd7a.qdx Qd7B.qdx qd7m.qdx"},
        {"C:\\QD7?.QDX", 0, "qd7a.qdx Qd7B.qdx qd7m.qdx"},
        {"qdd?.qdx", 0, "qdd.qdx qdd1.qdx"},
        {"qd*.qdx", 0, "qd1.qdx QD3.QDX qd7a.qdx Qd7B.qdx qd7m.qdx qdd.qdx qdd1.qdx qdd12.qdx"},
        {"qd*.qdx", dos::kAttrDirectory,
         "qd1.qdx QD3.QDX qd7a.qdx Qd7B.qdx qd7m.qdx Qd9.qdx qdd.qdx qdd1.qdx qdd12.qdx"},
        {"*.*", 0,
         "qd1.qdx QD3.QDX qd7.qdx.bak qd7a.qdx Qd7B.qdx qd7m.qdx qdd.qdx qdd1.qdx qdd12.qdx readme"},
        {"*", 0, "readme"},
        {"q*x.*", 0,  // '*' fills the field: the 'x' is not looked at
         "qd1.qdx QD3.QDX qd7.qdx.bak qd7a.qdx Qd7B.qdx qd7m.qdx qdd.qdx qdd1.qdx qdd12.qdx"},
        {"QD1.QDX", 0, "qd1.qdx"},
        {"sub\\*.*", 0, "inner.txt"},
        {"C:\\SUB\\*.*", dos::kAttrDirectory, ". .. inner.txt"},
        {"\\*", dos::kAttrDirectory, "readme Sub"},
        {"nothing*.x", 0, "error 2"},
        {"missing\\*.*", 0, "error 3"},
        {"readme\\*.*", 0, "error 3"},
        {"Q:\\*.*", 0, "error 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.pattern, c.attributes), c.names) << c.pattern;
}

TEST_F(FindTest, EntryDetails) {
    // 70000 does not fit in 16 bits, so a size cut to one word would show.
    qdtest::write_file(root_.path() / "SIZED.DAT", std::string(70000, 'z'));
    dos::Handle h = 0;
    ASSERT_EQ(dos::open_file("SIZED.DAT", dos::kReadWrite, h), dos::kOk);
    const uint16_t when_time = dos::pack_time(13, 45, 30), when_date = dos::pack_date(2021, 6, 15);
    ASSERT_EQ(dos::set_file_time(h, when_time, when_date), dos::kOk);
    dos::close_file(h);
    // Set last, because a read-only file could not be opened for writing to receive its stamp. The
    // time checks below also show that changing attributes keeps it.
    ASSERT_EQ(dos::set_attributes("SIZED.DAT", dos::kAttrReadOnly), dos::kOk);

    dos::FindData fd;
    // No attributes are asked for, yet the read-only file is found: unlike a directory, it needs
    // no request.
    ASSERT_EQ(dos::find_first("sized.dat", 0, fd), dos::kOk);
    EXPECT_EQ(fd.name, "SIZED.DAT");
    EXPECT_EQ(fd.size, 70000u);
    EXPECT_EQ(fd.attributes, dos::kAttrArchive | dos::kAttrReadOnly);
    EXPECT_EQ(fd.time, when_time);
    EXPECT_EQ(fd.date, when_date);

    ASSERT_EQ(dos::find_first("sub", dos::kAttrDirectory, fd), dos::kOk);
    EXPECT_EQ(fd.attributes, dos::kAttrDirectory);
    EXPECT_EQ(fd.size, 0u);
}

TEST_F(FindTest, HostNamesWithoutCodePageFormAreSkipped) {
    qdtest::write_file(root_.path() / "x\xE2\x82\xACy.txt", "euro");       // no CP437 form
    qdtest::write_file(root_.path() / "gr\xC3\xBC\xC3\x9F.txt", "ok");     // "grüß"
    // In code page 437 ü is 81h and ß is E1h, so the name comes back with one byte for each
    // letter. The euro name is left out and does not end the search with an error.
    EXPECT_EQ(found("*.txt", 0), "gr\x81\xE1.txt");
}

}  // namespace
