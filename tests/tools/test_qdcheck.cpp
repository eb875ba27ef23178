// qdcheck on real index lists: a demo installation laid out by qdsetup and a
// sub index list made by menu G report nothing; each kind of damage, made
// from a sound copy, is reported with its file and nothing else is; the
// program's exit codes, its JSON form and that it changes no file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "demo_installation.h"
#include "run_program.h"
#include "setup/sub_index_list.h"
#include "store/control_record.h"
#include "store/index_register.h"
#include "store/store_state.h"
#include "store/users_file.h"
#include "testkit/machine.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/check.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd {
namespace {

namespace fsys = std::filesystem;
using store::Cw;

// Overwrites two bytes at `offset` with `value`, low byte first: set_word(file, 38, 7) puts 07 00
// at bytes 38 and 39, and 256 is stored as 00 01. The whole file is read, changed in memory and
// written back. A file that ends before offset + 2 is first filled up with zero bytes, so both
// index accesses stay in range.
void set_word(const fsys::path& file, size_t offset, uint16_t value) {
    std::string b = qdtest::read_file(file);
    if (b.size() < offset + 2) b.resize(offset + 2, '\0');
    b[offset] = static_cast<char>(value & 0xFF);
    b[offset + 1] = static_cast<char>(value >> 8);
    qdtest::write_file(file, b);
}

// Turns the report from code page 437 into UTF-8 so that a failing test prints it readably. It
// serves the failure messages only; the tests search the text of plain_report itself.
std::string describe(const tools::CheckReport& r) {
    return dos::cp437_to_utf8(tools::plain_report(r));
}

// The demo installation is laid out once; every test works on its own copy.
class QdcheckTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Every test shares the installation behind
    // `demo`, so a test may read it or copy from it but must never write into it.
    static void SetUpTestSuite() { demo = qdtest::demo_installation(); }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs against a copy that
        // was never made.
        ASSERT_NE(demo, nullptr);
        // The copy lands in `qd` below `root`, which is the directory the tests address as C:\QD.
        fsys::copy(demo->path() / "qd", qd, fsys::copy_options::recursive);
        qdtest::start_machine(root);
    }
    tools::CheckReport check(const std::string& path = "C:\\QD") { return tools::check_index_list(path); }

    static const qdtest::TempDir* demo;
    qdtest::TempDir root;
    // Built from `root`, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    fsys::path qd = root.path() / "qd";
};
// Null until SetUpTestSuite has run, and SetUp tests for exactly that.
const qdtest::TempDir* QdcheckTest::demo = nullptr;

TEST_F(QdcheckTest, DemoInstallationIsSound) {
    // Lower case with a closing backslash, where the default argument of check() is C:\QD without
    // one: both spellings have to lead to the same list.
    tools::CheckReport r = check("c:\\qd\\");
    EXPECT_TRUE(r.findings.empty()) << describe(r);
    EXPECT_EQ(r.exit_code(), 0);
    // A lower bound on the files read, so that an empty list of findings cannot come from a check
    // that looked at next to nothing.
    EXPECT_GE(r.files_read, 10);
    // Counts other programs keep are shown, not judged.
    std::string text = tools::plain_report(r);
    // The demo register has 35 present files. Other tests build on that number, so a change of the
    // demo installation has to be carried into them as well.
    EXPECT_NE(text.find("note: qd3.qdx: 35 present files, 0 removal marks; files_removed is 0"), std::string::npos)
        << text;
    EXPECT_NE(text.find("c:\\qd\\: sound"), std::string::npos) << text;
}

// States and leftovers that are sound: only notes.
TEST_F(QdcheckTest, LeftoversAndCountsOfOtherProgramsAreNotes) {
    // One sound variation: `make` changes a fresh copy, after which the report must have no
    // finding but must contain `note` somewhere in its text.
    struct Case {
        const char* what;
        std::function<void(const fsys::path&)> make;
        const char* note;
    };
    // The activity case writes 6 bytes: one whole record of 4 (the words 5000 and 1) and 2 bytes
    // left over, the number its note gives. The upper-case case looks for a note about rel_no,
    // which has nothing to do with the state letter; what it proves is that the renamed file
    // causes no finding.
    const std::vector<Case> cases = {
        {"removal list with letter a", [](const fsys::path& d) { qdtest::write_file(d / "qdutmp.qdx", "\x01\x00"); },
         "qdutmp.qdx: left from a removal"},
        {"short last activity record",
         [](const fsys::path& d) { qdtest::write_file(d / "qd13.qdx", std::string("\x88\x13\x01\x00\x00\x00", 6)); },
         "the last 2 bytes are a short record"},
        {"files_removed differing from the marks", [](const fsys::path& d) { set_word(d / "qd1.qdx", 38, 7); },
         "files_removed is 7"},
        {"state letter b", [](const fsys::path& d) { fsys::rename(d / "qd7a.qdx", d / "qd7b.qdx"); }, "state b"},
        {"upper-case state letter", [](const fsys::path& d) { fsys::rename(d / "qd7a.qdx", d / "QD7A.QDX"); },
         "qd1.qdx: rel_no"},
        {"a stopped qdsetup's unfinished list",
         [](const fsys::path& d) { qdtest::write_file(d / "qdsetup.new" / "qd1.qdx", "half"); },
         "qdsetup.new\\: a stopped run of qdsetup left the list it was building"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old copy has to go first. Without an overwrite option fsys::copy fails on files that
        // exist, and a file added by the case before would otherwise stay and show up in this one.
        fsys::remove_all(qd);
        fsys::copy(demo->path() / "qd", qd, fsys::copy_options::recursive);
        c.make(qd);
        tools::CheckReport r = check();
        EXPECT_TRUE(r.findings.empty()) << describe(r);
        EXPECT_NE(tools::plain_report(r).find(c.note), std::string::npos) << describe(r);
    }
}

// One kind of damage and what the check must say of it. Since every finding has to name the one
// `file`, a damage that is reported under two files does not fit this table and needs a test of
// its own, as RemovalListNamingNoRecordIsReported does.
struct Damage {
    const char* what;
    std::function<void(const fsys::path&)> make;
    // Compared for equality, so it must be spelled as the report spells it: qd7?.qdx where no
    // single state file can be named, a full DOS path for qd8.qdx and qd13.qdx, a bare name for
    // most others.
    const char* file;       // every finding names this file
    // Looked for as a part of the first finding's text, so the wording around it may change
    // freely.
    const char* text;       // and the first one says this
};

// Builds one 21-byte register record: the name's length in byte 0, the name from byte 1, the
// directory in bytes 18 and 19 with the low byte first, and zeros elsewhere. For X.TXT and 5, byte
// 0 is 5, bytes 1 to 5 hold the name and byte 18 is 5. `dir` is an offset into qd4.qdx, not a
// running number. A name of more than 17 characters would run into the directory bytes.
std::string register_record(const std::string& name, uint16_t dir) {
    std::string r(21, '\0');
    r[0] = static_cast<char>(name.size());
    name.copy(&r[1], name.size());
    r[18] = static_cast<char>(dir & 0xFF);
    r[19] = static_cast<char>(dir >> 8);
    return r;
}

// Changes the users list through its decoder and encoder, so the file stays well formed and the
// check gets as far as the rule that `change` breaks, such as group number 9 in a list with one
// group. A failed ASSERT leaves only this helper, not the calling test; the file then stays as it
// was, and the caller notices that the expected finding is absent.
void write_users(const fsys::path& d, const std::function<void(store::UsersFile&)>& change) {
    store::UsersFile f;
    ASSERT_TRUE(store::decode_users_file(qdtest::read_file(d / "qd12.qdx"), f));
    change(f);
    std::string b;
    ASSERT_TRUE(store::encode_users_file(f, b));
    qdtest::write_file(d / "qd12.qdx", b);
}

TEST_F(QdcheckTest, EachDamageIsReportedWithItsFileAndNothingElse) {
    // Some of the lambdas below capture these offsets by reference, which holds because the table
    // is used up within this test. fil_exist is set to 36 there, one more than the 35 records of
    // the demo register, the smallest count that is too high.
    const size_t fil_exist = store::word_offset(Cw::fil_exist), rel_no = store::word_offset(Cw::rel_no);
    // The state is the letter in the state file's name, so the cases on stopped programs rename
    // qd7a.qdx and expect the finding under the new name. In the case of the cut directory table,
    // the length byte 9 is followed by only 4 characters; its literal is split in two because a
    // hex escape would otherwise take the c as another digit.
    const std::vector<Damage> cases = {
        {"no state file", [](const fsys::path& d) { fsys::remove(d / "qd7a.qdx"); }, "qd7?.qdx", "no state file"},
        {"a stopped qdsetup's old files",
         [](const fsys::path& d) { qdtest::write_file(d / "qdsetup.old" / "qdcode.qdx", "old"); }, "qdsetup.old\\",
         "a stopped run of qdsetup left the old index list's files here"},
        {"two state files", [](const fsys::path& d) { qdtest::write_file(d / "qd7b.qdx", ""); }, "qd7?.qdx",
         "2 state files (qd7a.qdx, qd7b.qdx)"},
        {"removal stopped while marking",
         [](const fsys::path& d) {
             fsys::rename(d / "qd7a.qdx", d / "qd7y.qdx");
             // The words 2 and 5, low byte first. Both are numbers of records in the demo
             // register, so the list itself is in order and only the state file is reported. The
             // explicit length 4 keeps the zero bytes, at which a plain C string would end.
             qdtest::write_file(d / "qdutmp.qdx", std::string("\x02\x00\x05\x00", 4));
         },
         "qd7y.qdx", "marks the files of qdutmp.qdx again"},
        {"removal stopped while marking, no list",
         [](const fsys::path& d) { fsys::rename(d / "qd7a.qdx", d / "qd7y.qdx"); }, "qd7y.qdx", "left no removal list"},
        {"removal stopped after marking", [](const fsys::path& d) { fsys::rename(d / "qd7a.qdx", d / "qd7v.qdx"); },
         "qd7v.qdx", "after its marks were written"},
        {"users list change stopped before the new list was in place",
         [](const fsys::path& d) {
             // The three cases with state n differ in which files are left. With qd12.qdx and
             // qd12tpd.qdx both there, the new list is dropped; with qd12tpd.qdx alone, it takes
             // the place of the old one; with neither, the users list is lost.
             fsys::rename(d / "qd7a.qdx", d / "qd7n.qdx");
             fsys::copy_file(d / "qd12.qdx", d / "qd12tpd.qdx");
         },
         "qd7n.qdx", "drops qd12tpd.qdx"},
        {"users list change stopped between delete and rename",
         [](const fsys::path& d) {
             fsys::rename(d / "qd7a.qdx", d / "qd7n.qdx");
             fsys::rename(d / "qd12.qdx", d / "qd12tpd.qdx");
         },
         "qd7n.qdx", "puts qd12tpd.qdx in the place"},
        {"users list lost",
         [](const fsys::path& d) {
             fsys::rename(d / "qd7a.qdx", d / "qd7n.qdx");
             fsys::remove(d / "qd12.qdx");
         },
         "qd7n.qdx", "the users list is lost"},
        {"clean-up stopped", [](const fsys::path& d) { fsys::rename(d / "qd7a.qdx", d / "qd7x.qdx"); }, "qd7x.qdx",
         "clean-up program was stopped"},
        {"short control record",
         [](const fsys::path& d) { qdtest::write_file(d / "qd1.qdx", qdtest::read_file(d / "qd1.qdx").substr(0, 100)); },
         "qd1.qdx", "holds 100 bytes"},
        {"old release", [&](const fsys::path& d) { set_word(d / "qd1.qdx", rel_no, 1); }, "qd1.qdx", "rel_no is 1"},
        {"fil_exist beyond the register", [&](const fsys::path& d) { set_word(d / "qd1.qdx", fil_exist, 36); },
         "qd3.qdx", "too few for the 36 records"},
        {"register missing", [](const fsys::path& d) { fsys::remove(d / "qd3.qdx"); }, "qd3.qdx",
         "missing, but fil_exist counts 35"},
        {"name length over 13",
         [](const fsys::path& d) {
             std::string reg = qdtest::read_file(d / "qd3.qdx");
             // Records are 21 bytes long and the report counts them from 1, so byte 21 is the
             // length byte of record 2.
             reg[21] = 20;
             qdtest::write_file(d / "qd3.qdx", reg);
         },
         "qd3.qdx", "record 2: name length 20, at most 13"},
        {"directory inside an entry",
         [](const fsys::path& d) {
             std::string reg = qdtest::read_file(d / "qd3.qdx");
             // Replaces record 1 whole. The first entry of qd4.qdx starts at offset 0 and offset 5
             // still lies within it, so the directory points into the middle of an entry.
             reg.replace(0, 21, register_record("X.TXT", 5));
             qdtest::write_file(d / "qd3.qdx", reg);
         },
         "qd3.qdx", "record 1 (X.TXT): directory 5 is not the start of an entry"},
        {"directory of a blanked entry",
         [](const fsys::path& d) {
             std::string t = qdtest::read_file(d / "qd4.qdx");
             // The cast matters where char is signed: a length above 127 would turn negative and
             // become a huge size_t.
             size_t n = static_cast<uint8_t>(t[0]);
             // Only the characters turn into blanks; the length byte stays, so all later entries
             // keep their offsets. The finding comes under qd3.qdx because its records still point
             // to this entry.
             t.replace(1, n, std::string(n, ' '));
             qdtest::write_file(d / "qd4.qdx", t);
         },
         "qd3.qdx", "is a blanked entry of qd4.qdx"},
        {"label with a control byte",
         [](const fsys::path& d) {
             std::string t = qdtest::read_file(d / "qd4.qdx");
             // Skips the length byte, the path and the one byte between path and label, which
             // leads to the first character of the label. With a path of 6 characters that is byte
             // 8.
             t[2 + static_cast<uint8_t>(t[0])] = '\x1b';
             qdtest::write_file(d / "qd4.qdx", t);
         },
         "qd4.qdx", "(entry at offset 0) holds a control byte, which menu A never takes"},
        {"directory table cut inside an entry",
         [](const fsys::path& d) { qdtest::write_file(d / "qd4.qdx", qdtest::read_file(d / "qd4.qdx") + "\x09" "c:\\x"); },
         "qd4.qdx", "runs past the end of the file"},
        {"users end beyond the file",
         [](const fsys::path& d) {
             std::string u = qdtest::read_file(d / "qd12.qdx");
             // Byte 34 is part of a section end; F0h moves that end past the last byte of the
             // file.
             u[34] = static_cast<char>(0xF0);
             qdtest::write_file(d / "qd12.qdx", u);
         },
         "qd12.qdx", "damaged: a section end lies beyond the end of the file"},
        {"group number without a group",
         [](const fsys::path& d) { write_users(d, [](store::UsersFile& f) { f.users[0].groups.push_back(9); }); },
         "qd12.qdx", "group number 9, but the list has 1 groups"},
        {"administrator not among the users",
         [](const fsys::path& d) { write_users(d, [](store::UsersFile& f) { f.administrator = "chef"; }); },
         "qd12.qdx", "the administrator chef is not among the users"},
        {"unknown activity code",
         [](const fsys::path& d) { qdtest::write_file(d / "qd13.qdx", std::string("\xd2\x04\x01\x00", 4)); },
         "c:\\qd\\qd13.qdx", "slot 0: program code 1234"},
        {"activity file missing", [](const fsys::path& d) { fsys::remove(d / "qd13.qdx"); }, "c:\\qd\\qd13.qdx",
         "missing: the activity file"},
        {"search batch missing", [](const fsys::path& d) { fsys::remove(d / "qds.bat"); }, "qds.bat", "missing"},
        {"program directory missing",
         [](const fsys::path& d) { qdtest::write_file(d / "qds.bat", "qdsearch c:\\qd\\ c:\\nix\\\r\n"); }, "qds.bat",
         "names the program directory c:\\nix\\, which does not exist"},
        {"register naming a missing directory",
         [](const fsys::path& d) { qdtest::write_file(d / "qd8.qdx", "c:\\qd\\\r\nc:\\weg\\\r\n"); },
         "c:\\qd\\qd8.qdx", "line 2 names c:\\weg\\, which does not exist"},
        {"register line past 64 KB naming a missing directory",
         [](const fsys::path& d) {
             // Each line is 8 bytes, so the loop stops at 65544 bytes, after 8193 lines, and the
             // bad line starts beyond offset 65535. The lines before it name a directory that
             // exists, so the finding can only come from a check that reads on past 64 KB.
             std::string reg;
             while (reg.size() <= 0x10000) reg += "c:\\qd\\\r\n";
             qdtest::write_file(d / "qd8.qdx", reg + "c:\\weg\\\r\n");
         },
         "c:\\qd\\qd8.qdx", "names c:\\weg\\, which does not exist"},
        {"register too long for the utility",
         [](const fsys::path& d) {
             // Each line names an existing directory, which leaves the size as the only thing to
             // report. The loop stops at the first size above kRegisterMax.
             std::string reg;
             while (reg.size() <= store::kRegisterMax) reg += "c:\\qd\\\r\n";
             qdtest::write_file(d / "qd8.qdx", reg);
         },
         "c:\\qd\\qd8.qdx", "the utility refuses to read or rewrite it"},
        {"screen texts empty", [](const fsys::path& d) { qdtest::write_file(d / "qd5.qdx", ""); }, "qd5.qdx",
         "empty: every screen text"},
        {"screen texts without a line end",
         [](const fsys::path& d) { qdtest::write_file(d / "qd5.qdx", "Indexlisten-Dienstprogramm"); }, "qd5.qdx",
         "no line end"},
        {"screen texts cut short",
         [](const fsys::path& d) {
             std::string t = qdtest::read_file(d / "qd5.qdx");
             size_t at = 0;
             // Moves `at` behind the 100th line end. The demo's qd5.qdx must have at least that
             // many: a search without a hit gives npos, and npos + 2 wraps round to 1.
             for (int line = 0; line < 100; ++line) at = t.find("\r\n", at) + 2;
             qdtest::write_file(d / "qd5.qdx", t.substr(0, at));
         },
         "qd5.qdx", "101 lines as the utility loads it"},   // the loader's CR after the last CR LF is line 101
        {"release 0", [&](const fsys::path& d) { set_word(d / "qd1.qdx", rel_no, 0); }, "qd1.qdx", "rel_no is 0"},
        {"memory size above 64", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::memsiz), 68); },
         "qd1.qdx", "memsiz is 68"},
        {"memory size between the steps",
         [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::memsiz), 30); }, "qd1.qdx",
         "memsiz is 30"},
        {"memory size below 16",
         [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::memsiz), 12); }, "qd1.qdx",
         "memsiz is 12"},
        {"line width 79", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::wordwrap), 79); },
         "qd1.qdx", "wordwrap is 79"},
        {"line width 256", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::wordwrap), 256); },
         "qd1.qdx", "wordwrap is 256"},
        {"display mode 0", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::dispmode), 0); },
         "qd1.qdx", "dispmode is 0"},
        {"display mode 4", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::dispmode), 4); },
         "qd1.qdx", "dispmode is 4"},
        {"switch 2", [](const fsys::path& d) { set_word(d / "qd1.qdx", store::word_offset(Cw::fnop), 2); }, "qd1.qdx",
         "fnop is 2"},
        {"screen texts over 512 lines",
         [](const fsys::path& d) {
             // 600 lines, clearly above the limit of 512 that the finding names.
             std::string t;
             for (int i = 0; i < 600; ++i) t += "Zeile\r\n";
             qdtest::write_file(d / "qd5.qdx", t);
         },
         "qd5.qdx", "more than 512 lines"},
        {"terminal profile too short",
         [](const fsys::path& d) { qdtest::write_file(d / "qd6.qdx", qdtest::read_file(d / "qd6.qdx").substr(0, 100)); },
         "qd6.qdx", "holds 100 bytes without 30 lines"},
        {"a move of the list stopped while copying",
         [](const fsys::path& d) { qdtest::write_file(d / "qdmove.qdx", "cc:\\neu\\\r\nc:\\qd\r\n"); },
         "qdmove.qdx", "a move of the index list to c:\\neu\\ was stopped while it copied the files"},
        {"a move record cut short", [](const fsys::path& d) { qdtest::write_file(d / "qdmove.qdx", "dc:\\ne"); },
         "qdmove.qdx", "no file has moved yet"},
        {"gap in the d family", [](const fsys::path& d) { qdtest::write_file(d / "qdd3.qdx", "x"); }, "qdd3.qdx",
         "lies after the gap at qdd2.qdx"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(qd);
        fsys::copy(demo->path() / "qd", qd, fsys::copy_options::recursive);
        c.make(qd);
        tools::CheckReport r = check();
        // Has to be an ASSERT, as the next lines read findings[0]. It ends the whole test, so the
        // cases after a damage that went unnoticed are not run.
        ASSERT_FALSE(r.findings.empty()) << describe(r);
        EXPECT_EQ(r.findings[0].file, c.file) << describe(r);
        EXPECT_NE(r.findings[0].what.find(c.text), std::string::npos) << describe(r);
        // This is the "nothing else" half of the test: a damage that also sets off a finding for
        // another file fails here.
        for (const tools::CheckLine& f : r.findings) EXPECT_EQ(f.file, c.file) << describe(r);
        EXPECT_EQ(r.exit_code(), 1);
    }
}

// The edges of the set-up values are sound.
TEST_F(QdcheckTest, SetUpValuesAtTheirEdgesAreSound) {
    // The sound neighbours of the values that the damage table has reported: memsiz 16 and 64
    // against 12 and 68, wordwrap 80 and 255 against 79 and 256, dispmode 1 and 3 against 0 and 4,
    // fnop 1 against 2, rel_no 2 against 1. A limit moved by one step fails in one of the two
    // tests.
    struct Edge {
        Cw field;
        uint16_t value;
    } edges[] = {{Cw::memsiz, 16}, {Cw::memsiz, 64}, {Cw::wordwrap, 80}, {Cw::wordwrap, 255},
                 {Cw::dispmode, 1}, {Cw::dispmode, 3}, {Cw::fnop, 0}, {Cw::fnop, 1}, {Cw::rel_no, 2}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(std::string(store::kControlWordNames[static_cast<size_t>(e.field)]) + " " + std::to_string(e.value));
        set_word(qd / "qd1.qdx", store::word_offset(e.field), e.value);
        tools::CheckReport r = check();
        EXPECT_TRUE(r.findings.empty()) << describe(r);
        // set_word touched nothing but qd1.qdx, so putting back this one file is enough. Without
        // overwrite_existing, copy_file would fail on the file that is there.
        fsys::copy_file(demo->path() / "qd" / "qd1.qdx", qd / "qd1.qdx", fsys::copy_options::overwrite_existing);
    }
}

// A control record of all FFh bytes: each value outside its range is named,
// and the register that fil_exist 65535 cannot find.
TEST_F(QdcheckTest, ControlRecordOfAllOnesNamesEachFieldOutOfRange) {
    qdtest::write_file(qd / "qd1.qdx", std::string(store::kControlRecordSize, '\xFF'));
    tools::CheckReport r = check();
    std::vector<std::string> qd1, others;
    // Splits the findings by file; the conditional picks the vector that push_back then works on.
    for (const tools::CheckLine& f : r.findings) (f.file == "qd1.qdx" ? qd1 : others).push_back(f.file + ": " + f.what);
    // Exactly four: the other words of the record, rel_no among them, bring no finding under
    // qd1.qdx although they are 65535 too.
    ASSERT_EQ(qd1.size(), 4u) << describe(r);
    // Each field is looked for in all the lines, so the order of the findings is left open.
    for (const char* field : {"fnop is 65535", "memsiz is 65535", "wordwrap is 65535", "dispmode is 65535"})
        EXPECT_TRUE(std::any_of(qd1.begin(), qd1.end(), [&](const std::string& l) { return l.find(field) != std::string::npos; }))
            << field << "\n" << describe(r);
    ASSERT_EQ(others.size(), 1u) << describe(r);
    EXPECT_NE(others[0].find("qd3.qdx: holds"), std::string::npos) << describe(r);
    EXPECT_NE(others[0].find("65535 records"), std::string::npos) << describe(r);
}

TEST_F(QdcheckTest, RemovalListNamingNoRecordIsReported) {
    fsys::rename(qd / "qd7a.qdx", qd / "qd7y.qdx");
    qdtest::write_file(qd / "qdutmp.qdx", std::string("\x02\x00\xe7\x03", 4));   // 2 and 999
    tools::CheckReport r = check();
    // The order counts here: first the state file that tells of the stopped removal, then the list
    // with the bad number. The 2 in the list is a record that exists and goes unreported; 999 is
    // far above the 35 records, and the report counts entries from 1, hence "entry 2".
    ASSERT_EQ(r.findings.size(), 2u) << describe(r);
    EXPECT_EQ(r.findings[0].file, "qd7y.qdx");
    EXPECT_EQ(r.findings[1].file, "qdutmp.qdx");
    EXPECT_NE(r.findings[1].what.find("entry 2 names file number 999"), std::string::npos) << describe(r);
}

TEST_F(QdcheckTest, ManyDamagedRecordsAreCappedWithTheirCount) {
    std::string reg = qdtest::read_file(qd / "qd3.qdx");
    // Sets the length byte of every record to 14, the first value above the limit of 13.
    for (size_t at = 0; at < reg.size(); at += 21) reg[at] = 14;
    qdtest::write_file(qd / "qd3.qdx", reg);
    tools::CheckReport r = check();
    // Of the 35 damaged records 20 get a finding each, and one closing line counts the other 35 -
    // 20 = 15, which makes 21.
    ASSERT_EQ(r.findings.size(), 21u) << describe(r);
    EXPECT_EQ(r.findings.back().what, "... and 15 more records with a name length over 13");
}

TEST_F(QdcheckTest, NoIndexListIsAFailure) {
    fsys::create_directories(root.path() / "leer");
    // A directory that exists but is empty, one that does not exist, and the root of another
    // drive. All three give exit code 3, which keeps "no list here" apart from the 1 for a damaged
    // list.
    for (const char* p : {"C:\\LEER", "C:\\NIX", "Q:\\"}) {
        SCOPED_TRACE(p);
        tools::CheckReport r = check(p);
        EXPECT_TRUE(r.not_index_list);
        EXPECT_EQ(r.exit_code(), 3);
        EXPECT_EQ(r.files_read, 0);
    }
}

// Menu G, driven in-process on the demo installation, makes a new index list
// whose register is 4 bytes with fil_exist 0: sound.
TEST_F(QdcheckTest, NewSubIndexListIsSound) {
    FrameState fs;
    load_standard_messages(fs);
    auto ui = std::make_unique<qd::ui::UiState>();
    qd::ui::detect_adapter(*ui);
    // Adds the CR and the 1Ah byte so that index_text gets the texts with the ending they have
    // once loaded. It is handed a bare pointer and a size, so `texts` stays a local that lives as
    // long as `ui` is in use.
    std::string texts = qdtest::read_file(qd / "qd5.qdx") + "\r\x1a";
    qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(texts.data()), static_cast<uint32_t>(texts.size()));
    fs.console_mode = false;
    // A raw pointer into `ui`, which therefore has to outlive every use of `fs`.
    fs.screen = &ui->port;
    store::StoreState ss;
    ss.selected_path = ss.current_path = "c:\\qd\\";
    ASSERT_EQ(store::read_control_record(fs, ss.selected_path, ss.working), qd::store::RecordResult::kOk);
    // Both copies of the control record start out equal, as read from the list in c:\qd\.
    ss.reference = ss.working;
    // The keys have to be queued before sub_index_list runs, as nobody is there to type: the path
    // c:\neu, Enter, then an e.
    dos::script_keys("c:\\neu\re");
    qd::setup::IndexListEnv env{fs, *ui, ss};
    qd::setup::sub_index_list(env);
    // Drops any keys left over, so that they cannot reach a later test in the same process.
    dos::clear_script();
    ASSERT_TRUE(fsys::exists(root.path() / "neu" / "qd1.qdx"));
    // 4 bytes are less than a single 21-byte record, so the check below also shows that such a
    // register passes when fil_exist counts none.
    ASSERT_EQ(qdtest::read_file(root.path() / "neu" / "qd3.qdx").size(), 4u);

    tools::CheckReport r = check("c:\\neu\\");
    EXPECT_TRUE(r.findings.empty()) << describe(r);
    EXPECT_EQ(r.exit_code(), 0);
    // The program directory's register now names both lists, and both are sound.
    r = check("c:\\qd\\");
    EXPECT_TRUE(r.findings.empty()) << describe(r);
}

// Every file below `dir` with its bytes and modification time.
std::map<std::string, std::pair<std::string, fsys::file_time_type>> snapshot(const fsys::path& dir) {
    // Keyed by the path relative to `dir`, so comparing two snapshots also shows a file that was
    // added, removed or renamed. The modification time reveals a file rewritten with the same
    // bytes.
    std::map<std::string, std::pair<std::string, fsys::file_time_type>> files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fsys::relative(e.path(), dir).string()] = {qdtest::read_file(e.path()), e.last_write_time()};
    return files;
}

TEST_F(QdcheckTest, ProgramGivesItsExitCodesAndChangesNothing) {
    // Starts the real program as a process of its own. The machine set up in this process does not
    // reach it, so the environment variable tells it that drive C is `root`. `args` comes by value
    // because the program's path is put in front of it.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), qdtest::program("qdcheck"));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + root.str()});
    };
    auto before = snapshot(qd);
    qdtest::Ran sound = run({"C:\\QD"});
    EXPECT_EQ(sound.exit_code, 0) << sound.output;
    EXPECT_NE(sound.output.find("c:\\qd\\: sound ("), std::string::npos) << sound.output;
    EXPECT_EQ(sound.output.find('\a'), std::string::npos) << "no bell in the report";
    // The same list by its host path instead of a DOS path; the program takes both.
    qdtest::Ran host = run({qd.string()});
    EXPECT_EQ(host.exit_code, 0) << host.output;
    // Has to come before the set_word below, which changes the list itself. It covers the two runs
    // so far.
    EXPECT_TRUE(snapshot(qd) == before) << "qdcheck wrote into the index list";

    set_word(qd / "qd1.qdx", store::word_offset(Cw::rel_no), 0);
    qdtest::Ran damaged = run({"--json", "c:\\qd"});
    EXPECT_EQ(damaged.exit_code, 1) << damaged.output;
    nlohmann::json doc = nlohmann::json::parse(damaged.output);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["result"], "findings");
    EXPECT_EQ(doc["exit_code"], 1);
    EXPECT_EQ(doc["index_list"]["dos"], "c:\\qd\\");
    EXPECT_EQ(doc["index_list"]["host"], qd.string());
    ASSERT_EQ(doc["findings"].size(), 1u) << damaged.output;
    EXPECT_EQ(doc["findings"][0]["code"], "control-record.release");
    EXPECT_EQ(doc["findings"][0]["severity"], "error");
    EXPECT_EQ(doc["findings"][0]["file"], "qd1.qdx");
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // these words.
    EXPECT_EQ(doc["findings"][0]["what"].get<std::string>().rfind("rel_no is 0: a format", 0), 0u);
    for (const nlohmann::json& n : doc["notes"]) {
        EXPECT_EQ(n["severity"], "note");
        EXPECT_FALSE(n["code"].get<std::string>().empty()) << n.dump();
    }
    // No such directory: a JSON report all the same, with the failure's code.
    qdtest::Ran missing = run({"--json", (root.path() / "nix").string()});
    EXPECT_EQ(missing.exit_code, 3) << missing.output;
    // With exceptions switched off, parse returns a discarded value for bad JSON, and the next
    // line can then show the output instead of the test ending in an exception.
    nlohmann::json gone = nlohmann::json::parse(missing.output, nullptr, false);
    ASSERT_FALSE(gone.is_discarded()) << missing.output;
    EXPECT_EQ(gone["format"], 1);
    EXPECT_EQ(gone["result"], "failure");
    EXPECT_EQ(gone["findings"][0]["code"], "directory.missing");
    // For a host path that does not exist, the finding carries the path as it was given and the
    // DOS name is null.
    EXPECT_EQ(gone["findings"][0]["file"], (root.path() / "nix").string());
    EXPECT_TRUE(gone["index_list"]["dos"].is_null());

    qdtest::Ran none = run({(root.path() / "nix").string()});
    EXPECT_EQ(none.exit_code, 3) << none.output;
    qdtest::Ran not_list = run({"C:\\"});
    EXPECT_EQ(not_list.exit_code, 3) << not_list.output;
    EXPECT_NE(not_list.output.find("not an index list"), std::string::npos) << not_list.output;
}

// -q: a sound list says nothing (a daily check mails only when there is
// something to do), a damaged one its findings alone, without notes or
// summary; a list that is none still says so.
TEST_F(QdcheckTest, QuietSaysOnlyTheFindings) {
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), qdtest::program("qdcheck"));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + root.str()}, true);
    };
    qdtest::Ran loud = run({"c:\\qd"});
    ASSERT_EQ(loud.exit_code, 0) << loud.output;
    // Without notes in the normal report, the empty output of the quiet runs below would prove
    // nothing.
    ASSERT_NE(loud.output.find("note: "), std::string::npos) << "the fixture has notes to leave out: " << loud.output;
    for (const char* q : {"-q", "--quiet"}) {
        qdtest::Ran sound = run({q, "c:\\qd"});
        EXPECT_EQ(sound.exit_code, 0);
        EXPECT_EQ(sound.output, "");
        EXPECT_EQ(sound.error, "");
    }
    set_word(qd / "qd1.qdx", store::word_offset(Cw::rel_no), 0);
    qdtest::Ran damaged = run({"-q", "c:\\qd"});
    EXPECT_EQ(damaged.exit_code, 1);
    EXPECT_EQ(damaged.output.rfind("qd1.qdx: rel_no is 0: a format", 0), 0u) << damaged.output;
    // A single line end means the finding stands alone, with neither notes nor a summary line
    // after it.
    EXPECT_EQ(std::count(damaged.output.begin(), damaged.output.end(), '\n'), 1) << damaged.output;
    qdtest::Ran none = run({"-q", "C:\\"});
    EXPECT_EQ(none.exit_code, 3);
    // Compared whole: even with -q the summary line stays when the directory is no index list.
    EXPECT_EQ(none.output, "qd6.qdx: missing: the directory holds no index list\nc:\\: not an index list (0 files read, 0 notes)\n");
    qdtest::Ran both = run({"-q", "-v", "c:\\qd"});
    // Exit code 2 is for a wrong command line, apart from 1 for findings and 3 for no index list;
    // the message goes to the error output, not into the report.
    EXPECT_EQ(both.exit_code, 2);
    EXPECT_EQ(both.error, "qdcheck: -q and -v do not go together\nTry 'qdcheck --help'.\n");
}

}  // namespace
}  // namespace qd
