// qdcheck --documents on the demo installation: documents deleted, a
// directory gone, the drive changed to one the map does not know; the word
// file qlista read as qdlist reads it, and a word list cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "demo_installation.h"
#include "run_program.h"
#include "testkit/machine.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/check.h"

namespace qd {
namespace {

namespace fsys = std::filesystem;

std::string describe(const tools::CheckReport& r) { return dos::cp437_to_utf8(tools::plain_report(r, true)); }

bool has_finding(const tools::CheckReport& r, const std::string& file, const std::string& text) {
    for (const tools::CheckLine& f : r.findings)
        if (f.file == file && f.what.find(text) != std::string::npos) return true;
    return false;
}

tools::CheckOptions documents() {
    tools::CheckOptions o;
    o.documents = true;
    return o;
}

class QdcheckDocumentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo = qdtest::demo_installation(); }
    void SetUp() override {
        ASSERT_NE(demo, nullptr);
        fsys::copy(demo->path() / "qd", qd, fsys::copy_options::recursive);
        qdtest::start_machine(root);
    }
    tools::CheckReport check(tools::CheckOptions o = documents()) {
        return tools::check_index_list("C:\\QD", o);
    }
    qdtest::Ran run(std::vector<std::string> args) {
        args.insert(args.begin(), qdtest::program("qdcheck"));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + root.str()});
    }

    static const qdtest::TempDir* demo;
    qdtest::TempDir root;
    fsys::path qd = root.path() / "qd";
    fsys::path texte = qd / "texte";
};
const qdtest::TempDir* QdcheckDocumentsTest::demo = nullptr;

TEST_F(QdcheckDocumentsTest, EveryDocumentThereIsSound) {
    tools::CheckReport r = check();
    EXPECT_TRUE(r.findings.empty()) << describe(r);
    EXPECT_EQ(r.documents_looked_at, 35u);
    EXPECT_TRUE(r.documents.empty());
    EXPECT_NE(tools::plain_report(r).find("35 of 35 present documents found and readable"), std::string::npos);
}

TEST_F(QdcheckDocumentsTest, WhatIsLostIsCountedAndListed) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string file, text;
        size_t findings, documents;
    };
    const std::vector<Case> cases = {
        {"two documents deleted",
         [&] {
             fsys::remove(texte / "liesmich.txt");
             fsys::remove(texte / "berichte" / "edv.txt");
         },
         "qd3.qdx", "2 indexed documents are missing", 1, 2},
        // briefe holds six documents and privat, with three more, below it:
        // one finding for each directory of the table, none for each file.
        {"a directory gone", [&] { fsys::remove_all(texte / "briefe"); }, "c:\\qd\\texte\\briefe\\",
         "no such directory", 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(qd);
        fsys::copy(demo->path() / "qd", qd, fsys::copy_options::recursive);
        c.make();
        tools::CheckReport r = check();
        EXPECT_EQ(r.findings.size(), c.findings) << describe(r);
        EXPECT_TRUE(has_finding(r, c.file, c.text)) << describe(r);
        EXPECT_EQ(r.documents.size(), c.documents) << describe(r);
        EXPECT_EQ(r.exit_code(), 1);
        // Without --documents the documents are not looked at.
        tools::CheckReport plain = check(tools::CheckOptions{});
        EXPECT_TRUE(plain.findings.empty()) << describe(plain);
        EXPECT_FALSE(plain.documents_checked);
    }
}

TEST_F(QdcheckDocumentsTest, DriveTheMapDoesNotKnowIsOneFinding) {
    // What qdadmin drive D does: every entry's drive letter rewritten.
    qdtest::Ran drive = qdtest::run_program({qdtest::program("qdadmin"), "drive", "C:\\QD", "D"},
                                            {"QDPC_DRIVES=C=" + root.str(), "QDPC_VIRTUAL_CLOCK=1"});
    ASSERT_EQ(drive.exit_code, 0) << drive.output;
    tools::CheckReport r = check();
    ASSERT_EQ(r.findings.size(), 1u) << describe(r);
    EXPECT_TRUE(has_finding(r, "qd4.qdx", "7 directories on drive d:")) << describe(r);
    EXPECT_TRUE(has_finding(r, "qd4.qdx", "35 indexed documents cannot be reached")) << describe(r);
    EXPECT_EQ(r.documents.size(), 35u);

    // The program: the count in the text, the list with -v and in JSON.
    qdtest::Ran text = run({"--documents", "C:\\QD"});
    EXPECT_EQ(text.exit_code, 1) << text.output;
    EXPECT_EQ(text.output.find("document 1:"), std::string::npos) << text.output;
    qdtest::Ran verbose = run({"--documents", "-v", "C:\\QD"});
    EXPECT_NE(verbose.output.find("document 1: D:\\qd\\texte\\LIESMICH.TXT: its directory cannot be reached"),
              std::string::npos)
        << verbose.output;
    qdtest::Ran json = run({"--documents", "--json", "C:\\QD"});
    EXPECT_NE(json.output.find("\"documents_looked_at\": 35"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("{\"record\": 35, \"path\": \"D:\\\\qd\\\\texte\\\\rezepte\\\\SUPPE.TXT\""),
              std::string::npos)
        << json.output;
}

TEST_F(QdcheckDocumentsTest, WordFileIsReadAsTheWordListProgramReadsIt) {
    const std::string sound = qdtest::read_file(qd / "qlista");
    // Two whole records, then a length byte of 21.
    qdtest::write_file(qd / "qlista", std::string("\x01" "a\x00\x01\x02" "bc\x00\x02\x15xyz", 13));
    tools::CheckReport r = check(tools::CheckOptions{});
    EXPECT_TRUE(has_finding(r, "qlista", "record 3, after 2 whole records, is damaged")) << describe(r);
    // A file ending inside a record.
    qdtest::write_file(qd / "qlista", sound.substr(0, sound.size() - 1));
    EXPECT_TRUE(has_finding(check(tools::CheckOptions{}), "qlista", "is damaged"));
    // While the indexing program works on the list the file is its own: not read.
    fsys::rename(qd / "qd7a.qdx", qd / "qd7b.qdx");
    EXPECT_FALSE(has_finding(check(tools::CheckOptions{}), "qlista", "damaged"));
    fsys::rename(qd / "qd7b.qdx", qd / "qd7a.qdx");
    // Gone, as qdlist leaves it: nothing to say.
    fsys::remove(qd / "qlista");
    EXPECT_TRUE(check(tools::CheckOptions{}).findings.empty());
}

TEST_F(QdcheckDocumentsTest, WordListCutShortIsAFinding) {
    // qdl.bat's run: the list's directory, then the caller's run prefix and name.
    qdtest::Ran listed = qdtest::run_program({qdtest::program("qdlist"), "C:\\QD\\", "C:\\QD\\", "WORTE.LST", "C:\\QD"},
                                             {"QDPC_DRIVES=C=" + root.str()});
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    const std::string whole = qdtest::read_file(qd / "WORTE.LST");
    tools::CheckOptions o;
    o.word_list_prefix = "C:\\QD\\";
    o.word_list_name = "WORTE.LST";
    tools::CheckReport r = check(o);
    EXPECT_TRUE(r.findings.empty()) << describe(r);
    for (size_t cut : {size_t{0}, size_t{5}, whole.size() / 2, whole.size() - 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        qdtest::write_file(qd / "WORTE.LST", whole.substr(0, cut));
        EXPECT_TRUE(has_finding(check(o), "C:\\QD\\WORTE.LST", "not whole")) << describe(check(o));
    }
    // The program takes the two arguments as qdl.bat does.
    qdtest::Ran cut = run({"--word-list", "C:\\QD\\", "WORTE.LST", "C:\\QD"});
    EXPECT_EQ(cut.exit_code, 1) << cut.output;
    EXPECT_NE(cut.output.find("WORTE.LST: not whole"), std::string::npos) << cut.output;
}

}  // namespace
}  // namespace qd
