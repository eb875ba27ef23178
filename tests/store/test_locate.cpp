/*
 * Tests how an index list is found, how its program directory is read from qds.bat, and when two
 * paths mean the same directory. A search looks for the marker file qd6.qdx, either in a fixed
 * list of candidate directories or only in the path given. The program directory is the third word
 * of the qdsearch line in the batch file, and a list counts as the main one when that directory is
 * its own. Each fixture maps DOS drives onto temporary host directories, and it has to configure
 * them before it selects a drive or changes directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/dos_path.h"
#include "core/messages.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/store_state.h"
#include "tests/store/index_fixture.h"
#include "ui/decisions.h"

using namespace qd::store;
namespace fsys = std::filesystem;

namespace {

// Drives A: to G: each a directory of its own; the current drive is G: at
// G:\WORK, so the bare "\qd\" candidate is told apart from "c:\qd\".
class LocateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dos::Settings s = qdtest::test_settings(root);
        // The default drives are dropped, so that a marker on one letter cannot be seen through
        // another.
        s.drives.clear();
        for (char d = 'A'; d <= 'G'; ++d) {
            fsys::create_directories(root.path() / std::string(1, d));
            s.drives.emplace_back(d, (root.path() / std::string(1, d)).string());
        }
        fsys::create_directories(root.path() / "G" / "WORK");
        dos::configure(s);
        dos::clear_script();
        // Drive numbers count from 0 for A:, so 6 is G:.
        ASSERT_EQ(dos::select_drive(6), 0);
        ASSERT_EQ(dos::change_dir("G:\\WORK"), 0);
        qd::load_standard_messages(fs);
    }
    // Host directory of a candidate ("" = the current directory G:\WORK).
    fsys::path host_of(std::string_view candidate) {
        // Turns a DOS candidate into the host directory behind it: "c:\qd\" gives C/QD, "a:\"
        // gives A, and "\qd\" without a drive gives G/QD. Only a "qd" part is recognised, so a
        // candidate with another directory name would need a case of its own here.
        std::string c(candidate);
        if (c.empty()) return root.path() / "G" / "WORK";
        char drive = 'G';
        if (c.size() > 1 && c[1] == ':') {
            drive = static_cast<char>(std::toupper(c[0]));
            // The drive is cut off first, so that only the directory part is looked at for "qd".
            c = c.substr(2);
        }
        fsys::path p = root.path() / std::string(1, drive);
        if (c.find("qd") != std::string::npos) p /= "QD";
        return p;
    }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST_F(LocateTest, EachCandidateInTurn) {
    for (size_t i = 0; i < kCandidateCount; ++i) {
        fsys::path marker = host_of(kSearchCandidates[i]) / "qd6.qdx";
        qdtest::write_file(marker, "p");
        // An empty path asks for the search through the whole list; a path that is not empty would
        // be the only place tried.
        std::string path;
        int searches = 0;
        EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), qd::kStatusOk) << i;
        EXPECT_EQ(path, kSearchCandidates[i]) << i;
        // The count includes the hit, so candidate 0 is found after 1 search and candidate 13
        // after 14.
        EXPECT_EQ(searches, static_cast<int>(i) + 1) << i;
        // Without this the marker would stay in front of the later candidates and win each
        // following round.
        fsys::remove(marker);
    }
}

TEST_F(LocateTest, EarlierCandidateWinsAndNothingIsStatus3) {
    std::string path;
    int searches = 0;
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), kLocateNotFound);
    EXPECT_EQ(searches, 14);
    EXPECT_EQ(path, "");
    qdtest::write_file(root.path() / "F" / "QD" / "qd6.qdx", "p");
    qdtest::write_file(root.path() / "C" / "qd6.qdx", "p");
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), qd::kStatusOk);
    EXPECT_EQ(path, "c:\\");
    // Found, then cut to the caller's limit.
    path.clear();
    // The cut result "c:" has lost its backslash and, in DOS terms, now means the current
    // directory of C:, yet the status is still OK. A caller's limit has to leave room for the
    // whole path.
    EXPECT_EQ(locate_index_list(fs, path, 2, &searches), qd::kStatusOk);
    EXPECT_EQ(path, "c:");
}

TEST_F(LocateTest, GivenPathIsTheOnlyCandidate) {
    qdtest::write_file(root.path() / "C" / "qd6.qdx", "p");
    qdtest::write_file(root.path() / "C" / "IL" / "qd6.qdx", "p");
    std::string path = "c:\\none\\";
    int searches = 0;
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), kLocateNotFound);
    EXPECT_EQ(searches, 1);
    path = "C:\\IL\\";
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), qd::kStatusOk);
    // The path comes back in the caller's own spelling; lowering it is left to locate_selected.
    EXPECT_EQ(path, "C:\\IL\\");
}

// "c:\" + 10-character directories up to exactly `length` characters.
std::string long_path(size_t length, const fsys::path& c_root) {
    std::string path = "c:\\";
    fsys::path host = c_root;
    while (path.size() < length) {
        // One character is kept back for the backslash. For length 70 six full rounds reach 3 + 60
        // = 63, then a 6-letter name and its backslash make 70; for 71 the last name has 7
        // letters.
        size_t n = std::min<size_t>(9, length - path.size() - 1);
        std::string dir(n, 'd');
        path += dir + "\\";
        host /= dir;
    }
    fsys::create_directories(host);
    // The marker is really there at both lengths, so the refusal of 71 characters is due to the
    // length and not to a missing file.
    qdtest::write_file(host / "qd6.qdx", "p");
    return path;
}

TEST_F(LocateTest, SeventyCharactersAreSearched) {
    std::string path = long_path(70, root.path() / "C");
    ASSERT_EQ(path.size(), 70u);
    std::string found = path;
    EXPECT_EQ(locate_index_list(fs, found, kSelectedPathMax), qd::kStatusOk);
    EXPECT_EQ(found, path);
}

// Too long to be searched: the status says so (start-up ends with the
// message) and the store says nothing itself.
TEST_F(LocateTest, SeventyOneCharactersAreNotSearched) {
    std::string path = long_path(71, root.path() / "C");
    ASSERT_EQ(path.size(), 71u);
    const std::string given = path;
    // Starting from -1 shows that the count is set to 0 even when nothing is searched.
    int searches = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax, &searches), kLocatePathTooLong);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(path, given);
}

TEST_F(LocateTest, AbandonedCriticalErrorIsStatus2) {
    dos::Settings s = dos::settings();
    // The host directory is never created, which is what makes H: a drive that is not ready.
    s.drives.emplace_back('H', (root.path() / "absent").string());  // drive not ready
    dos::configure(s);
    // The handler puts up the drive prompt, and the Esc scripted below answers it. The search then
    // ends as abandoned, which is kept apart from not found.
    dos::set_criterr_handler(qd::make_criterr_handler(fs));
    dos::script_keys("\x1b");  // Esc at the drive prompt
    std::string path = "h:\\";
    EXPECT_EQ(locate_index_list(fs, path, kSelectedPathMax), kLocateAbandoned);
}

TEST_F(LocateTest, SelectedPathIsLoweredCurrentPathIsNot) {
    qdtest::write_file(root.path() / "C" / "IL" / "qd6.qdx", "p");
    StoreState ss;
    EXPECT_EQ(locate_selected(fs, ss, "C:\\IL\\"), qd::kStatusOk);
    EXPECT_EQ(ss.selected_path, "c:\\il\\");
    set_current_path(ss, "C:\\IL\\");
    EXPECT_EQ(ss.current_path, "C:\\IL\\");
    // A current path that is too long is cut to the limit without any report, while the search
    // refuses one.
    set_current_path(ss, std::string(200, 'x'));
    EXPECT_EQ(ss.current_path.size(), kCurrentPathMax);
}

// One batch file and what the reader makes of it. The directory is checked for every status, since
// it is set to "\" even when no search line is found.
struct QdsCase {
    const char* what;
    std::string content;
    qd::Status status;
    std::string directory;
};

std::string over_long(size_t n) { return std::string(n, 'x'); }

TEST(SearchLine, ReaderTable) {
    // The wanted directory is the third word, lowered and ended with a backslash if it has none. A
    // search line without a third word is still OK and gives "\", so the status alone does not
    // prove that a directory was named.
    const QdsCase cases[] = {
        {"full form, lower case", "c:\r\ncd c:\\qd\r\nqdsearch d:\\texte\\ c:\\qd\\\r\nd:\r\ncd d:\\texte",
         qd::kStatusOk, "c:\\qd\\"},
        {"full form, upper case", "c:\r\ncd c:\\qd\r\nQDSEARCH d:\\texte c:\\qd\\\r\nd:\r\ncd d:\\texte\r\n",
         qd::kStatusOk, "c:\\qd\\"},
        {"short form", "QDSEARCH c:\\qd\\ c:\\qd\\\r\n", qd::kStatusOk, "c:\\qd\\"},
        {"mixed case, no backslash", "QdSearch X:\\IL C:\\PROG", qd::kStatusOk, "c:\\prog\\"},
        {"blanks, tabs and controls", "\t  qdse\x0b" "arch a b\\ \t\r\r\n", qd::kStatusOk, "b\\"},
        {"no third word", "qdsearch a\r\n", qd::kStatusOk, "\\"},
        {"no search line", "c:\r\ncd c:\\qd\r\n", qd::store::kNoSearchLine, "\\"},
        {"longer command is not it", "qdsearcher a b\r\n", qd::store::kNoSearchLine, "\\"},
        {"empty file", "", qd::store::kNoSearchLine, "\\"},
        {"after end-of-file character", "rem\r\n\x1aqdsearch a b\r\n", qd::store::kNoSearchLine, "\\"},
        {"end-of-file character ends the line", "qdsearch a b\x1a junk", qd::kStatusOk, "b\\"},
        {"after an over-long line", over_long(300) + "\r\nqdsearch a b\r\n", qd::kStatusOk, "b\\"},
        {"tail of an over-long line", over_long(255) + "qdsearch a b\r\n", qd::store::kNoSearchLine, "\\"},
    };
    for (const QdsCase& c : cases) {
        // Fed whole and byte by byte: the pieces do not matter.
        for (size_t piece : {c.content.size() + 1, size_t{1}}) {
            // A new reader for each run, because it carries a partly read line from one feed to
            // the next.
            SearchLineReader r;
            for (size_t i = 0; i < c.content.size(); i += piece)
                search_line_feed(r, reinterpret_cast<const uint8_t*>(c.content.data()) + i,
                                 std::min(piece, c.content.size() - i));
            std::string dir;
            // The last line may have no line end, as in "QdSearch X:\IL C:\PROG", so the result is
            // only known once the reader is told that the input is over.
            EXPECT_EQ(search_line_finish(r, dir), c.status) << c.what;
            EXPECT_EQ(dir, c.directory) << c.what;
        }
    }
}

// Reads real qds.bat files through the store. The messages are loaded because a missing batch is
// reported on standard output with one of them.
class ProgramDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        fs.decisions = &qd::ui::utility_decisions();   // the utility shows what the store tells
        qd::load_standard_messages(fs);
    }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST_F(ProgramDirectoryTest, FromTheIndexListsSearchBatch) {
    qdtest::write_file(root.path() / "IL" / "qds.bat", "c:\r\ncd c:\\qd\r\nQDSEARCH c:\\il c:\\qd\r\nc:\r\ncd c:\\il\r\n");
    std::string dir;
    EXPECT_EQ(program_directory(fs, "c:\\il\\", dir), qd::kStatusOk);
    EXPECT_EQ(dir, "c:\\qd\\");
    qdtest::write_file(root.path() / "IL" / "qds.bat", "rem nothing\r\n");
    EXPECT_EQ(program_directory(fs, "c:\\il\\", dir), kNoSearchLine);
    // The directory found by the call before is replaced by "\", so an old result cannot pass for
    // a new one.
    EXPECT_EQ(dir, "\\");
}

TEST_F(ProgramDirectoryTest, MissingBatchIsReported) {
    std::string dir = "old";
    testing::internal::CaptureStdout();
    EXPECT_EQ(program_directory(fs, "c:\\il\\", dir), kNoSearchBatch);
    std::string out = testing::internal::GetCapturedStdout();
    // An empty directory marks a missing batch, as against the "\" left by a batch that has no
    // search line.
    EXPECT_EQ(dir, "");
    EXPECT_NE(out.find(qd::standard_message(fs, 4) + "c:\\il\\qds.bat"), std::string::npos) << out;
}

// Drives C: and E: on one host directory, D: on another; the current
// directory is C:\QD.
class SameDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dos::Settings s = qdtest::test_settings(root);
        s.drives.emplace_back('D', other.str());
        s.drives.emplace_back('E', root.str());
        // QD has to exist before the change of directory below; SUB gives the relative spellings
        // something to name.
        fsys::create_directories(root.path() / "QD" / "SUB");
        dos::configure(s);
        dos::clear_script();
        ASSERT_EQ(dos::select_drive(2), 0);
        ASSERT_EQ(dos::change_dir("C:\\QD"), 0);
        qd::load_standard_messages(fs);
    }
    qdtest::TempDir root, other;
    qd::FrameState fs;
};

TEST_F(SameDirectoryTest, SpellingsOfOneDirectory) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"", "c:\\qd\\", true},          {"c:", "C:\\QD", true},
        {".", "c:\\qd\\", true},         {"\\qd\\", "c:\\qd", true},
        {"sub\\..", "c:\\qd", true},     {"..\\QD\\sub\\", "c:\\qd\\sub", true},
        {"c:\\qd\\.\\", "C:\\QD\\", true}, {"e:\\qd\\", "c:\\qd\\", true},
        {"c:\\", "\\", true},           {"c:\\", "c:", false},
        {"d:\\qd\\", "c:\\qd\\", false}, {"c:\\qda", "c:\\qd", false},
        {"", "c:\\qd\\sub\\", false},  {"1:\\x", "1:\\X\\", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_directory(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The answer must not depend on which path comes first.
        EXPECT_EQ(same_directory(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST_F(SameDirectoryTest, TheMainIndexListHoweverItIsNamed) {
    // This batch names the directory it lies in, which makes C:\QD the main list. The one in SUB
    // names C:\QD as well, so SUB is a list that merely uses that program.
    qdtest::write_file(root.path() / "QD" / "qds.bat", "QDSEARCH C:\\QD C:\\QD\\\r\n");
    qdtest::write_file(root.path() / "QD" / "SUB" / "qds.bat", "qdsearch c:\\qd\\sub\\ c:\\qd\\\r\n");
    const struct {
        const char* path;
        bool main;
    } cases[] = {
        {"", true}, {"c:", true}, {"c:\\qd\\", true}, {"..\\qd\\", true}, {"e:\\QD\\", true},
        {"sub\\", false}, {"c:\\qd\\sub\\", false},
    };
    for (const auto& c : cases) {
        std::string program_dir;
        EXPECT_EQ(is_main_index_list(fs, c.path, program_dir), c.main) << c.path;
        // The program directory is handed back for a list that is not the main one too.
        EXPECT_EQ(qd::lower_ascii(program_dir), "c:\\qd\\") << c.path;
    }
    std::string program_dir = "old";
    testing::internal::CaptureStdout();
    // A missing batch also gives false; only the emptied program_dir tells it from a list that
    // belongs to another directory.
    EXPECT_FALSE(is_main_index_list(fs, "c:\\", program_dir));   // no qds.bat there
    // The text is thrown away, but the call is needed to end the capture and give standard output
    // back.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(program_dir, "");
}

}  // namespace
