/*
 * Checks the texts of the five batch files in their two variants, and the pass that rewrites those
 * files when an index list or the program directory changes place. The first tests compare the
 * text builders with literal strings and touch no disk. RewriteTest then maps temporary
 * directories to drives C and E, runs the rewrite and compares the files found there with what the
 * same builders return, so the literal tests carry the later ones. A rewrite test has to create
 * its directories, and the register qd8.qdx where one is wanted, before the call.
 */
#include "store/batch_files.h"

#include <gtest/gtest.h>

#include "core/frame_state.h"
#include "testkit/machine.h"

namespace {

using qd::store::Variant;

// The variants differ in more than letter case. L ends the list path with a backslash and leaves
// the last line without a line end; U drops that backslash and ends the last line with CR LF. The
// program directory keeps its backslash in both.
TEST(BatchFiles, FullFormsOfTheExampleInstallation) {
    // P = c:\qd, I = d:\texte
    EXPECT_EQ(qd::store::full_form(Variant::L, "qds.bat", "c:\\qd", "d:\\texte"),
              "c:\r\ncd c:\\qd\r\nqdsearch d:\\texte\\ c:\\qd\\\r\nd:\r\ncd d:\\texte");
    EXPECT_EQ(qd::store::full_form(Variant::U, "qds.bat", "c:\\qd", "d:\\texte"),
              "c:\r\ncd c:\\qd\r\nQDSEARCH d:\\texte c:\\qd\\\r\nd:\r\ncd d:\\texte\r\n");
    EXPECT_EQ(qd::store::full_form(Variant::L, "qdi.bat", "c:\\qd", "d:\\texte"),
              "c:\r\ncd c:\\qd\r\nvividav d:\\texte\\ %1 %2 %3 %4 %5 %6 %7 %8 %9\r\nd:\r\ncd d:\\texte");
    EXPECT_EQ(qd::store::full_form(Variant::U, "qdc.bat", "c:\\qd", "d:\\texte"),
              "c:\r\ncd c:\\qd\r\nRUROZUD d:\\texte %1\r\nd:\r\ncd d:\\texte\r\n");
    EXPECT_EQ(qd::store::full_form(Variant::L, "qdl.bat", "c:\\qd", "d:\\texte"),
              "c:\r\ncd c:\\qd\r\nqdlist d:\\texte\\ %1 %2\r\nd:\r\ncd d:\\texte");
    // qdu.bat is the exception among the full forms: one line that calls the program by its full
    // path, with no change of drive or directory and no line end in either variant.
    EXPECT_EQ(qd::store::full_form(Variant::L, "qdu.bat", "c:\\qd", "d:\\texte"), "c:\\qd\\qdutil d:\\texte\\");
    EXPECT_EQ(qd::store::full_form(Variant::U, "qdu.bat", "c:\\qd", "d:\\texte"), "c:\\qd\\QDUTIL d:\\texte");
}

// Callers pass directories in both spellings, so the builders have to bring them to one form
// before they add separators of their own.
TEST(BatchFiles, TrailingBackslashGivesTheSameFiles) {
    for (const char* f : qd::kBatchFileNames)
        for (Variant v : {Variant::L, Variant::U}) {
            EXPECT_EQ(qd::store::full_form(v, f, "c:\\qd\\", "d:\\texte\\"), qd::store::full_form(v, f, "c:\\qd", "d:\\texte"));
            EXPECT_EQ(qd::store::short_form(v, f, "c:\\qd\\"), qd::store::short_form(v, f, "c:\\qd"));
        }
}

TEST(BatchFiles, ShortForms) {
    struct Case { Variant v; const char* file; const char* bytes; };
    // A short form serves the list that lies in the program directory itself, so one path fills
    // both places. Here U keeps the backslash after the list path, unlike its full form. Line ends
    // are irregular too: L lacks one only in qdu.bat, U has one only in qds.bat.
    const Case cases[] = {
        {Variant::L, "qds.bat", "qdsearch c:\\qd\\ c:\\qd\\\r\n"},
        {Variant::L, "qdi.bat", "vividav c:\\qd\\ %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
        {Variant::L, "qdc.bat", "rurozud c:\\qd\\ %1\r\n"},
        {Variant::L, "qdl.bat", "qdlist c:\\qd\\ %1 %2\r\n"},
        {Variant::L, "qdu.bat", "qdutil c:\\qd\\"},
        {Variant::U, "qds.bat", "QDSEARCH c:\\qd\\ c:\\qd\\\r\n"},
        {Variant::U, "qdi.bat", "VIVIDAV c:\\qd\\ %1 %2 %3 %4 %5 %6 %7 %8 %9"},
        {Variant::U, "qdc.bat", "RUROZUD c:\\qd\\ %1"},
        {Variant::U, "qdl.bat", "QDLIST c:\\qd\\ %1 %2"},
        {Variant::U, "qdu.bat", "QDUTIL c:\\qd\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(qd::store::short_form(c.v, c.file, "c:\\qd"), c.bytes) << c.file;
}

// The search line is the third line of a full form and the first of a short form; the reader has
// to find it in both and return its last path with the backslash.
TEST(BatchFiles, SearchLineReaderFindsTheProgramDirectoryInEveryForm) {
    for (Variant v : {Variant::L, Variant::U}) {
        EXPECT_EQ(qd::store::search_line_program_dir(qd::store::full_form(v, "qds.bat", "c:\\qd", "d:\\texte"), 200), "c:\\qd\\");
        EXPECT_EQ(qd::store::search_line_program_dir(qd::store::short_form(v, "qds.bat", "c:\\qd"), 200), "c:\\qd\\");
    }
    // A Ctrl-Z directly after the path ends the text and must not become part of the result.
    EXPECT_EQ(qd::store::search_line_program_dir("QDSEARCH x c:\\qd\\\x1a", 300), "c:\\qd\\");
    // Text without a search line gives an empty string, even when it starts like a full form.
    EXPECT_EQ(qd::store::search_line_program_dir("", 300), "");
    EXPECT_EQ(qd::store::search_line_program_dir("c:", 300), "");
}

class RewriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dos::Settings s = qdtest::test_settings(c_);
        // E has to be in the settings before configure is called, since the tests reach the second
        // directory only through that drive.
        s.drives.push_back({'E', e_.str()});
        dos::configure(s);
        dos::select_drive(2);
    }
    std::string c(const std::string& rel) { return qdtest::read_file(c_.path() / rel); }
    std::string e(const std::string& rel) { return qdtest::read_file(e_.path() / rel); }
    qdtest::TempDir c_, e_;
    qd::FrameState fs_;
};

TEST_F(RewriteTest, KindTwoCarriesTheDriveOfTheNewPlace) {
    std::filesystem::create_directories(e_.path() / "qd");
    std::filesystem::create_directories(e_.path() / "a");
    qdtest::write_file(e_.path() / "qd" / "qd8.qdx", "c:\\qd\\\r\nc:\\a\\\r\n");
    ASSERT_EQ(qd::store::rewrite_batch_files(fs_, "e:\\qd", "c:\\a", "e:\\a", 2), qd::kStatusOk);
    EXPECT_EQ(e("qd/qd8.qdx"), "e:\\qd\\\r\ne:\\a\\\r\n");
    EXPECT_EQ(e("a/qds.bat"), qd::store::full_form(Variant::U, "qds.bat", "e:\\qd", "e:\\a"));
    EXPECT_FALSE(std::filesystem::exists(e_.path() / "qd" / "qd8t.qdx"));
}

TEST_F(RewriteTest, MovingTheProgramDirectoryRepointsEveryIndexList) {
    // The programs' own index list c:\qd moves to c:\neu: every other list gets
    // full forms naming c:\neu, c:\neu gets the short form.
    for (const char* d : {"neu", "a", "b"}) std::filesystem::create_directories(c_.path() / d);
    // The register already lies in the new directory, so it must be looked for there and not in
    // c:\qd. Its first line matches regardless of case, and c:\b gains the missing backslash.
    qdtest::write_file(c_.path() / "neu" / "qd8.qdx", "C:\\QD\\\r\nc:\\a\\\r\nc:\\b\r\n");
    ASSERT_EQ(qd::store::rewrite_batch_files(fs_, "c:\\qd\\", "c:\\qd\\", "c:\\neu\\", 1), qd::kStatusOk);
    EXPECT_EQ(c("neu/qd8.qdx"), "c:\\neu\\\r\nc:\\a\\\r\nc:\\b\\\r\n");
    for (const char* d : {"a", "b"})
        for (const char* f : qd::kBatchFileNames)
            EXPECT_EQ(c(std::string(d) + "/" + f),
                      qd::store::full_form(Variant::U, f, "c:\\neu", std::string("c:\\") + d)) << d << f;
    // The moved list now shares its directory with the programs, hence the short form.
    for (const char* f : qd::kBatchFileNames)
        EXPECT_EQ(c(std::string("neu/") + f), qd::store::short_form(Variant::U, f, "c:\\neu")) << f;
}

TEST_F(RewriteTest, MissingRegisterIsCreatedEmptyAndTheNewListStillGetsItsFiles) {
    std::filesystem::create_directories(c_.path() / "qd");
    std::filesystem::create_directories(c_.path() / "x");
    ASSERT_EQ(qd::store::rewrite_batch_files(fs_, "c:\\qd", "c:\\old", "c:\\x", 1), qd::kStatusOk);
    EXPECT_TRUE(std::filesystem::exists(c_.path() / "qd" / "qd8.qdx"));
    // The new list gets its batch files but no line in the register: c:\old was not there to be
    // replaced, and nothing is appended.
    EXPECT_EQ(c("qd/qd8.qdx"), "");
    EXPECT_EQ(c("x/qdl.bat"), qd::store::full_form(Variant::U, "qdl.bat", "c:\\qd", "c:\\x"));
}

TEST_F(RewriteTest, UnreadableRegisterStopsBeforeAnythingIsWritten) {
    std::filesystem::create_directories(c_.path() / "qd");
    std::filesystem::create_directories(c_.path() / "x");
    // A directory in the register's place cannot be opened as a file.
    std::filesystem::create_directories(c_.path() / "qd" / "qd8.qdx");
    // The register is read before the first batch file is written, so a failure leaves c:\x
    // without files. Which error comes back is left open.
    EXPECT_NE(qd::store::rewrite_batch_files(fs_, "c:\\qd", "c:\\old", "c:\\x", 1), qd::kStatusOk);
    EXPECT_TRUE(std::filesystem::is_directory(c_.path() / "qd" / "qd8.qdx"));
    EXPECT_FALSE(std::filesystem::exists(c_.path() / "x" / "qds.bat"));
}

TEST_F(RewriteTest, RegisterLongerThan1024BytesKeepsEveryLine) {
    std::filesystem::create_directories(c_.path() / "qd");
    std::filesystem::create_directories(c_.path() / "x");
    std::string reg;
    // The lines add up to 1570 bytes, so the line to be replaced starts well past byte 1024. None
    // of the liste directories exists, and the call still has to succeed.
    for (int i = 0; i < 120; ++i) reg += "c:\\liste" + std::to_string(i) + "\\\r\n";   // about 1500 bytes
    reg += "c:\\old\\\r\n";
    qdtest::write_file(c_.path() / "qd" / "qd8.qdx", reg);
    ASSERT_EQ(qd::store::rewrite_batch_files(fs_, "c:\\qd", "c:\\old", "c:\\x", 1), qd::kStatusOk);
    std::string expected = reg.substr(0, reg.size() - std::string("c:\\old\\\r\n").size()) + "c:\\x\\\r\n";
    EXPECT_EQ(c("qd/qd8.qdx"), expected);
}

TEST_F(RewriteTest, FullFormLWritesAllFiveInto) {
    std::filesystem::create_directories(c_.path() / "sub");
    // This writer produces variant L, whereas the rewrite above leaves variant U behind.
    ASSERT_EQ(qd::store::write_full_form_l(fs_, "c:\\qd\\", "c:\\sub\\", nullptr), qd::kStatusOk);
    for (const char* f : qd::kBatchFileNames)
        EXPECT_EQ(c(std::string("sub/") + f), qd::store::full_form(Variant::L, f, "c:\\qd", "c:\\sub")) << f;
}

}  // namespace
