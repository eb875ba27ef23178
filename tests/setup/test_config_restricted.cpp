/*
 * Checks the editor for control words that opens only after a seven-letter access code, together
 * with the code's hashing and the cursor moves in its grid. The fixture tests store the hashed
 * code with install_code(), queue the code and further keys, and call
 * restricted_field_editor(env). The editor takes the code, asks whether to continue, and then
 * changes words in ss.working, not in the record on disk. Without an installed code file it stays
 * closed.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "config_fixture.h"
#include "setup/access_code.h"
#include "setup/restricted_editor.h"

namespace {

using configtest::ConfigTest;
using qd::store::Cw;

constexpr char kUp = 21, kDown = 25, kLeft = 22, kRight = 24;
const std::string kCode = "QWERTZU";

TEST(RestrictedGrid, MovesAndTheirWraps) {
    // Cells are numbered downwards in four columns of 18, so left and right move by 18. Crossing
    // the side edge also shifts one row: 60 goes right to 7, and 5 goes left to 58. The corners 0
    // and 71 lead to one another.
    const struct { size_t from; char key; size_t to; } cases[] = {
        {0, kUp, 71},    {5, kUp, 4},     {71, kDown, 0},  {17, kDown, 18}, {3, kRight, 21},
        {60, kRight, 7}, {71, kRight, 0}, {0, kLeft, 71},  {5, kLeft, 58},  {20, kLeft, 2},
    };
    for (const auto& c : cases) {
        size_t to = c.key == kUp ? qd::setup::grid_up(c.from)
                  : c.key == kDown ? qd::setup::grid_down(c.from)
                  : c.key == kRight ? qd::setup::grid_right(c.from) : qd::setup::grid_left(c.from);
        EXPECT_EQ(to, c.to) << c.from << " " << int(c.key);
    }
    // Cell 17 is the bottom of the first column and 18 the top of the second, so these two pin
    // both ends of the layout.
    EXPECT_EQ(qd::setup::grid_row(17), 22);
    EXPECT_EQ(qd::setup::grid_column(18), 20);
    for (size_t k = 0; k < 72; k++) {
        bool fixed = k == 18 || k == 41 || k == 51 || k == 56;
        EXPECT_EQ(qd::setup::grid_cell_offered(k), !fixed) << qd::store::kControlWordNames[k];
    }
}

TEST(AccessCode, StoredOnlyAsASlowSaltedHash) {
    std::string a, b;
    ASSERT_TRUE(qd::setup::hash_access_code("QwErTzU", a));
    ASSERT_TRUE(qd::setup::hash_access_code("QWERTZU", b));
    // Equal codes give different strings because of the random salt, so a stored code can be
    // checked only through verify_access_code, not by comparing hashes.
    EXPECT_NE(a, b) << "salted";
    EXPECT_EQ(a.rfind(crypto_pwhash_STRPREFIX, 0), 0u);
    EXPECT_EQ(a.find("QWERTZU"), std::string::npos);
    EXPECT_TRUE(qd::setup::verify_access_code(a, "qwertzu"));
    EXPECT_FALSE(qd::setup::verify_access_code(a, "QWERTZA"));
    // A code is exactly seven letters: six, eight, a digit or a space inside are refused before
    // anything is hashed into use.
    for (const char* bad : {"QWERTZ", "QWERTZUI", "QWERT1U", "QWERT U"}) EXPECT_FALSE(qd::setup::hash_access_code(bad, a)) << bad;
}

class RestrictedTest : public ConfigTest {
protected:
    void install_code() {
        // ASSERT_EQ leaves only this helper when it fails; the calling test runs on.
        ASSERT_EQ(qd::setup::write_access_code_file(fs, ss.program_dir, kCode), qd::kStatusOk);
    }
    std::string code_file() { return qdtest::read_file(root.path() / "PROG" / "qdcode.qdx"); }
};

TEST_F(RestrictedTest, CodeFileHoldsTheHashAndNothingElse) {
    install_code();
    std::string stored = code_file();
    EXPECT_EQ(stored.rfind(crypto_pwhash_STRPREFIX, 0), 0u);
    EXPECT_EQ(stored.find(kCode), std::string::npos);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    // Zero means that the hash was made with just these cost limits; a change of the limits in the
    // code would show here.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(stored.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE), 0);
    std::string read;
    EXPECT_EQ(qd::setup::read_access_code_file(fs, ss.program_dir, read), qd::kStatusOk);
    EXPECT_EQ(read, stored);
}

TEST_F(RestrictedTest, CodeInAnyCaseOpensTheEditor) {
    install_code();
    for (const char* typed : {"QWERTZU", "qwertzu", "qWeRtZu"}) {
        write_index_file("qd1.qdx", record);
        // The pass before left 4464 in the working copy; without the reload the prompt would not
        // show 0 as the current value.
        reload();
        keys.screens.clear();
        // Code, Enter, Y, cell 0 gets 70000, cell 1 is left empty-handed.
        keys.type(std::string(typed) + "\ry\r70000\r" + kDown + "\r\r" + "\x1b");
        qd::setup::restricted_field_editor(env);
        EXPECT_TRUE(keys.was_shown("YOU HAVE OBTAINED ACCESS TO A RESTRICTED PORTION OF THE PROGRAM")) << typed;
        EXPECT_TRUE(keys.was_shown("Current value of unused0 is 0")) << typed;
        EXPECT_EQ(word(Cw::unused0), 4464) << "70000 modulo 65536";
        EXPECT_EQ(word(Cw::unused1), 0) << "nothing typed keeps the value";
        EXPECT_EQ(keys.left(), 0u);
    }
    EXPECT_EQ(disk_record(), record) << "the editor changes the working copy only";
}

TEST_F(RestrictedTest, WrongCodeLeavesWithoutShowingAnything) {
    install_code();
    // A wrong first letter and a wrong last letter both read seven keys.
    for (const char* typed : {"XWERTZU", "QWERTZX", "qwertzx"}) {
        keys.screens.clear();
        // The count runs on over calls, so it is reset for each case. Keys the editor did not take
        // are drained at the end of the pass, or they would precede the next case's.
        keys.reads = 0;
        keys.type(std::string(typed) + "\ry\r1\r\x1b");
        qd::setup::restricted_field_editor(env);
        // The file holds only a hash of the whole code, so there is nothing to compare until the
        // seventh letter is in, wherever the wrong one stands.
        EXPECT_EQ(keys.reads, 7) << typed;
        EXPECT_FALSE(keys.was_shown("YOU HAVE")) << typed;
        EXPECT_EQ(dos::video_row_text(3), std::string(80, ' ')) << typed;
        while (keys.left() > 0) keys.read();
    }
    // A key that is no letter, Enter first among them, leaves at once.
    const struct { std::string typed; int reads; } early[] = {
        {"\r", 1}, {"QW3ERTZU", 3}, {std::string("QWE") + kDown, 4},
    };
    for (const auto& [typed, reads] : early) {
        keys.reads = 0;
        keys.type(typed);
        qd::setup::restricted_field_editor(env);
        // The refused key itself is counted: the 3 in QW3ERTZU is the third read, the cursor key
        // after QWE the fourth.
        EXPECT_EQ(keys.reads, reads) << typed;
        while (keys.left() > 0) keys.read();
    }
    EXPECT_EQ(word(Cw::unused0), 0);
}

TEST_F(RestrictedTest, WithoutTheCodeFileTheEditorIsClosed) {
    keys.type(kCode + "\ry\r1\r\x1b");
    qd::setup::restricted_field_editor(env);
    EXPECT_FALSE(keys.was_shown("YOU HAVE"));
    // A missing file still takes all seven letters, so it looks the same at the keyboard as a
    // wrong code.
    EXPECT_EQ(keys.reads, 7);
}

TEST_F(RestrictedTest, FixedCellsCannotBeChangedAndNoMeansBack) {
    install_code();
    const uint16_t version = word(Cw::version), features = word(Cw::features);
    // Cell 18 (version) is at the top of the second column, 56 (features) in the fourth.
    keys.type(kCode + "\ry" + kRight + "\r5\r" + kRight + kRight + std::string(2, kDown) + "\r5\r" + "e");
    qd::setup::restricted_field_editor(env);
    EXPECT_EQ(word(Cw::version), version);
    EXPECT_EQ(word(Cw::features), features);
    EXPECT_FALSE(keys.was_shown("Current value"));
    EXPECT_EQ(keys.left(), 0u);

    keys.screens.clear();
    keys.type(kCode + "\rn");
    qd::setup::restricted_field_editor(env);
    EXPECT_TRUE(keys.was_shown("Do you wish to continue? (Y/N)"));
    EXPECT_FALSE(keys.was_shown("unused0"));
}

}  // namespace
