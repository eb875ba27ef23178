/*
 * Feeds scripted bytes to an emulated DOS console and checks the key codes that come out under a
 * PC profile and a VT100 profile, then tests the timed wait and the field editor, which read the
 * same keyboard. A loaded profile decides which byte sequences count as one key, so the tests that
 * depend on sequences load theirs before reading. Bytes may sit in two places: still in the
 * console, or already taken into the reader held in ui->keys. Tables of cases therefore reset both
 * between cases, and many checks also assert that nothing is left over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using uitest::CountingKeys;
using uitest::UiTest;

// Reads exactly n codes and doesn't notice further input, so expect_cases looks for leftovers
// itself.
std::vector<int> read_keys(qd::ui::UiState& ui, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.push_back(qd::ui::next_key(ui));
    return out;
}

// typed is a std::string because extended keys begin with a NUL byte, which a C string would take
// as its end. The length of codes also sets how many reads are made.
struct KeyCase {
    const char* name;
    std::string typed;
    std::vector<int> codes;
};

class KeyTest : public UiTest {
protected:
    void expect_cases(const std::vector<KeyCase>& cases) {
        for (const KeyCase& c : cases) {
            // A fresh reader drops bytes that an earlier case left pending. Without it one failing
            // case would spoil the cases after it.
            ui->keys = qd::ui::KeyReader{};
            dos::clear_script();
            dos::script_keys(c.typed);
            // Asking for as many codes as are expected means that a sequence decoded into too many
            // codes shows up as pending or waiting input in the next two checks.
            EXPECT_EQ(read_keys(*ui, static_cast<int>(c.codes.size())), c.codes) << c.name;
            EXPECT_FALSE(ui->keys.key_pending) << c.name;
            EXPECT_FALSE(dos::console_input_waiting()) << c.name;
        }
    }
};

TEST_F(KeyTest, PcProfile) {
    // A PC profile as a file gives it: F1 as NUL ";" and the cursor keys.
    uitest::ProfileSpec s;
    s.keys[0] = std::string("\0;", 2);
    s.keys[14] = std::string("\0H", 2);
    s.keys[15] = std::string("\0P", 2);
    s.keys[18] = std::string("\0R", 2);
    use_profile(uitest::build_profile(s));
    // A NUL takes the byte after it along even when the pair is not defined: NUL 0x44 gives the
    // single code 0 and leaves no 'D' behind. Bytes from 0x80 up must come out positive, 0x84 as
    // 132.
    expect_cases({
        {"F1", std::string("\0;", 2), {201}},
        {"semicolon alone", ";", {';'}},
        {"up and down", std::string("\0H\0P", 4), {21, 25}},
        {"insert", std::string("\0R", 2), {215}},
        {"unknown scan code", std::string("\0\x44", 2), {0}},
        {"plain characters", "a\r\x1b\x08", {'a', 13, 27, 8}},
        {"control keys act as cursor keys", "\x15\x16\x18\x19", {21, 22, 24, 25}},
        {"umlaut", "\x84", {0x84}},
    });
}

TEST_F(KeyTest, BuiltInPcProfileKnowsTheExtendedKeys) {
    // Replaces the whole profile first, so that what follows rests on the built-in one.
    ui->profile = qd::ui::TerminalProfile{};
    use_profile(qd::ui::built_in_profile());
    EXPECT_FALSE(ui->display.terminal_mode);
    const uint8_t scans[20] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,
                               0x47, 0x4F, 0x49, 0x51, 0x48, 0x50, 0x4B, 0x4D, 0x52, 0x53};
    std::vector<KeyCase> cases;
    for (int i = 0; i < 20; i++) {
        // For i = 0 this types the bytes 00 3B and expects definition_code(1), which is 201.
        cases.push_back({"extended key", std::string(1, '\0') + static_cast<char>(scans[i]),
                         {qd::ui::definition_code(i + 1)}});
    }
    cases.push_back({"Ctrl-J stays itself", "\n", {10}});
    expect_cases(cases);
}

TEST(KeyCodes, EachNameIsTheCodeItsKeyGives) {
    using namespace qd::ui;
    // By definition line of the terminal profile, the code each gives.
    const struct {
        // Counted from 1, unlike the keys array of a ProfileSpec.
        int line;
        uint8_t named;
        int code;
    } definitions[] = {
        {1, kKeyFunction1, 201}, {2, kKeyFunction2, 202}, {3, kKeyFunction3, 203}, {4, kKeyFunction4, 204},
        {5, kKeyFunction5, 205}, {6, kKeyFunction6, 206}, {7, kKeyFunction7, 207}, {8, kKeyAccept, 208},
        {9, kKeyHelp, 209},      {10, kKeyLeave, 210},    {11, kKeyHome, 211},     {12, kKeyEnd, 213},
        {13, kKeyPageUp, 212},   {14, kKeyPageDown, 214}, {15, kKeyUp, 21},        {16, kKeyDown, 25},
        {17, kKeyLeft, 22},      {18, kKeyRight, 24},     {19, kKeyInsert, 215},   {20, kKeyDelete, 216},
    };
    // Two comparisons tie the function to the constant and the constant to a literal number.
    // Changing function and constant together would still fail the second.
    for (const auto& d : definitions) {
        EXPECT_EQ(definition_code(d.line), d.named) << d.line;
        EXPECT_EQ(d.named, d.code) << d.line;
    }
    // The first line number past the twenty keys has no code.
    EXPECT_EQ(definition_code(21), kKeyNone);
    // The plain keys, as the keyboard gives them.
    const struct {
        uint8_t named;
        char typed;
    } plain[] = {{kKeyCtrlA, '\x01'}, {kKeyCtrlD, '\x04'}, {kKeyCtrlE, '\x05'}, {kKeyBackspace, '\b'},
                 {kKeyTab, '\t'},     {kKeyCtrlK, '\x0b'}, {kKeyEnter, '\r'},   {kKeyEsc, '\x1b'},
                 {kKeyRubout, '\x7f'}, {kKeyUp, '\x15'},   {kKeyLeft, '\x16'},  {kKeyRight, '\x18'},
                 {kKeyDown, '\x19'}};
    // The int conversion makes a failure print the code as a number; a uint8_t would be printed as
    // a character.
    for (const auto& p : plain) EXPECT_EQ(p.named, static_cast<uint8_t>(p.typed)) << int(p.named);
}

TEST_F(KeyTest, Vt100Profile) {
    use_profile(uitest::build_profile(uitest::vt100_spec()));
    // How a failed match ends depends on its first byte. After Esc the bytes come back one by one,
    // so Esc [ Z gives 27, '[' and 'Z'. After another lead byte the result is a single 0 and the
    // remaining input is dropped: 0x01 x q gives one code, and the q is not seen again.
    expect_cases({
        {"F1", "\x1bOP", {201}},
        {"F10", "\x1b[21~", {210}},
        {"end is 213, page up 212", "\x1b[F\x1b[5~", {213, 212}},
        {"lone Esc through line 21", "\x1b", {27}},
        {"unknown Esc sequence: Esc, then its bytes", "\x1b[Z", {27, '[', 'Z'}},
        {"help sequence not led by Esc", "\x01h", {209}},
        {"near miss of a sequence not led by Esc", "\x01x", {0}},
        {"near miss, then a key", "\x01xq", {0}},
        {"plain letters", "ab", {'a', 'b'}},
    });
}

TEST_F(KeyTest, TwoSequencesArrivingTogetherNeedOneRead) {
    use_profile(uitest::build_profile(uitest::vt100_spec()));
    // Both sequences form one press, as when a terminal sends them in one go.
    CountingKeys keys({"\x1b[A\x1b[B"});
    dos::clear_script();
    dos::set_key_source(&keys);
    EXPECT_EQ(qd::ui::next_key(*ui), 21);
    int reads = keys.reads;
    // Two sequences of three bytes each: the first call already takes in the second key as well.
    EXPECT_EQ(reads, 6);
    EXPECT_TRUE(qd::ui::key_waiting(*ui));
    EXPECT_EQ(qd::ui::next_key(*ui), 25);
    // The second key came from the reader's own store, so the count of console reads has not
    // moved.
    EXPECT_EQ(keys.reads, reads);
    EXPECT_FALSE(qd::ui::key_waiting(*ui));
}

TEST_F(KeyTest, EndOfInputGivesEsc) {
    dos::script_keys("");
    EXPECT_EQ(qd::ui::next_key(*ui), 27);
    // The code 27 alone looks like a typed Esc; this flag tells the two apart.
    EXPECT_TRUE(ui->keys.input_ended);
}

TEST_F(KeyTest, FlushDiscardsPendingAndWaitingBytes) {
    use_profile(uitest::build_profile(uitest::vt100_spec()));
    dos::script_keys("\x1b[A\x1b[B");
    // Reading one key first moves the second sequence into the reader, so the flush below has to
    // empty the reader and not just the console.
    EXPECT_EQ(qd::ui::next_key(*ui), 21);
    qd::ui::flush_keys(*ui);
    EXPECT_FALSE(qd::ui::key_waiting(*ui));
    dos::script_keys("z");
    // This time nothing has been read since the key was scripted, so the byte is still in the
    // console.
    qd::ui::flush_keys(*ui);
    EXPECT_FALSE(qd::ui::key_waiting(*ui));
}

TEST(YesKey, EitherByteOfYesvalue) {
    // The high byte holds one accepted key and the low byte the other. The 'y' check below shows
    // that no key counts as yes unless it is in this value.
    uint16_t yes = 'J' << 8 | 'j';
    EXPECT_TRUE(qd::ui::is_yes_key(yes, 'j'));
    EXPECT_TRUE(qd::ui::is_yes_key(yes, 'J'));
    EXPECT_FALSE(qd::ui::is_yes_key(yes, 'n'));
    EXPECT_FALSE(qd::ui::is_yes_key(yes, 'y'));
}

// ---- timed wait ------------------------------------------------------------------

TEST_F(KeyTest, TimedWaitRunsItsTimeOrEndsAtAKey) {
    // A day has 24 * 60 * 60 * 100 = 8640000 hundredths. Two of the starts lie just before
    // midnight, so the clock wraps during the wait: 8639950 plus 200 reads as 150.
    const struct {
        uint32_t start;
        uint16_t hundredths;
    } cases[] = {{1000, 200}, {8640000 - 50, 200}, {8640000 - 1, 7}, {500, 0}};
    for (const auto& c : cases) {
        dos::Settings s = qdtest::test_settings(root);
        s.clock_start_hundredths = c.start;
        start(s);
        dos::script_keys("");   // no key comes
        uint32_t before = dos::hundredths_since_midnight();
        qd::ui::timed_wait(*ui, c.hundredths);
        uint32_t after = dos::hundredths_since_midnight();
        // Adding a day before subtracting keeps the unsigned value from passing below zero: 150 +
        // 8640000 - 8639950 = 200. The remainder removes the extra day when midnight was not
        // crossed.
        uint32_t elapsed = (after + 8640000 - before) % 8640000;
        EXPECT_GE(elapsed, c.hundredths) << c.start;
        // The wait may overrun, but by less than 20 hundredths.
        EXPECT_LT(elapsed, c.hundredths + 20u) << c.start;
    }
    dos::script_keys("q");
    uint32_t before = dos::hundredths_since_midnight();
    qd::ui::timed_wait(*ui, 200);
    // A key that is already there ends the wait before the clock moves, and the wait doesn't
    // consume it: the next read still gets the q.
    EXPECT_EQ(dos::hundredths_since_midnight(), before);
    EXPECT_EQ(qd::ui::next_key(*ui), 'q');
}

// ---- field editor ----------------------------------------------------------------

struct EditCase {
    const char* name;
    std::string text;
    int cursor;
    int max_length;
    // Upper-case letters here match both cases, and the result is the letter as typed. Two byte
    // values act as switches instead: \xfe limits typing to letters and digits, and \xff makes the
    // editor return at once.
    std::string exit_keys;
    std::string typed;
    // The code of the key that ended the edit, -1 when a typed character finds no room, or -2 for
    // the \xff switch.
    int result;
    std::string after;
    int cursor_after;
};

class FieldEditorTest : public KeyTest {
protected:
    void SetUp() override {
        KeyTest::SetUp();
        // The NUL-led strings below are decoded through this profile.
        use_profile(qd::ui::built_in_profile());
    }
};

const std::string kHome("\0G", 2), kEnd("\0O", 2), kIns("\0R", 2), kDel("\0S", 2), kLeft("\0K", 2);

TEST_F(FieldEditorTest, EditingKeysAndExitRules) {
    // Each edit starts in overwrite mode, so the inserting cases type kIns first. The backspace
    // case runs abcd, abc, then Home and Delete give bc, and End and z give bcz with the cursor at
    // 3.
    const EditCase cases[] = {
        {"overwrite at the end of a full field", "abc", 3, 3, "\r", "x", -1, "abc", 3},
        {"overwrite the last character", "abc", 2, 3, "\r", "x\r", 13, "abx", 3},
        {"overwrite extends a short text", "ab", 2, 5, "\r", "cd\r", 13, "abcd", 4},
        {"insert in the middle", "abc", 1, 5, "\r", kIns + "X\r", 13, "aXbc", 2},
        {"insert into a full field", "abc", 0, 3, "\r", kIns + "X", -1, "abc", 0},
        {"backspace, home, delete, end", "abcd", 4, 9, "\r", "\x08" + kHome + kDel + kEnd + "z\r", 13, "bcz", 3},
        {"left and right stop at the ends", "ab", 0, 9, "\r", kLeft + "\x18\x18\x18" + "c\r", 13, "abc", 3},
        {"exit key y, lower case", "ab", 2, 9, "YN", "y", 'y', "ab", 2},
        {"exit key Y", "ab", 2, 9, "YN", "Y", 'Y', "ab", 2},
        {"exit key n", "ab", 2, 9, "YN", "n", 'n', "ab", 2},
        {"exit key N, after typing", "ab", 2, 9, "YN", "cN", 'N', "abc", 3},
        {"exit on a key code", "ab", 0, 9, std::string("\xd2\x1b", 2), "\x1b", 27, "ab", 0},
        {"other keys are ignored", "ab", 2, 9, "\r", std::string("\x84\x01\0\x3B", 4) + "\r", 13, "ab", 2},
        {"letters and digits only", "", 0, 9, "\xfe\r", "a-1 .\r", 13, "a1", 2},
        {"punctuation and blanks", "", 0, 9, "\r", "a-1 .\r", 13, "a-1 .", 5},
        {"255 ends at once", "abc", 1, 9, "\xff", "x", -2, "abc", 1},
        {"cursor beyond the text is moved to its end", "ab", 7, 9, "\r", "c\r", 13, "abc", 3},
        {"end of input leaves with Esc", "ab", 0, 9, "\r", "", 27, "ab", 0},
    };
    for (const EditCase& c : cases) {
        dos::video_reset();
        dos::clear_script();
        dos::script_keys(c.typed);
        ui->keys = qd::ui::KeyReader{};
        std::string text = c.text;
        int cursor = c.cursor;
        int r = qd::ui::edit_field(*ui, 10, 20, c.max_length, text, c.exit_keys, cursor, 0x70, 0x1F);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
        EXPECT_EQ(cursor, c.cursor_after) << c.name;
        // With \xff the editor returns without reading, so the typed x is still in the console; in
        // the other cases the editor must have used up its input.
        if (c.result != -2 && c.exit_keys[0] != '\xff') {
            EXPECT_FALSE(dos::console_input_waiting()) << c.name;
        }
    }
}

TEST_F(FieldEditorTest, DrawsTheFieldAndShowsTheInsMarker) {
    std::string seen_ins, seen_field;
    uint8_t ins_attribute = 0, text_attribute = 0, rest_attribute = 0;
    CountingKeys keys({kIns, "Q", kIns, "\r"});
    // The marker and the text attribute exist just while the editor runs, so they are sampled from
    // inside its key loop. Presses count from 0, so n == 2 is the moment before the third.
    keys.before_press = [&](int n) {
        // Before the second insert key: the Q is in and the marker is shown.
        if (n == 2) {
            seen_ins = dos::video_row_text(24).substr(60, 5);
            ins_attribute = dos::video_cell(24, 61).attribute;
            seen_field = dos::video_row_text(10).substr(20, 5);
            text_attribute = dos::video_cell(10, 22).attribute;
            // The field covers columns 20 to 25, so this is its last cell, beyond the text.
            rest_attribute = dos::video_cell(10, 25).attribute;
        }
    };
    dos::clear_script();
    dos::set_key_source(&keys);
    std::string text = "ab";
    int cursor = 2;
    EXPECT_EQ(qd::ui::edit_field(*ui, 10, 20, 6, text, "\r", cursor, 0x70, 0x1F), 13);
    EXPECT_EQ(text, "abQ");
    EXPECT_EQ(seen_ins, " INS ");
    EXPECT_EQ(ins_attribute, 0x70);
    EXPECT_EQ(seen_field, "abQ  ");
    EXPECT_EQ(text_attribute, 0x70);
    EXPECT_EQ(rest_attribute, 0x1F);
    // After the second insert key and on leaving: marker gone, field back in its attribute.
    EXPECT_EQ(dos::video_row_text(24).substr(60, 5), "     ");
    EXPECT_EQ(dos::video_cell(24, 61).attribute, 0x1F);
    // Goes one cell past the field to column 26.
    for (int c = 20; c <= 26; c++) EXPECT_EQ(dos::video_cell(10, c).attribute, 0x1F) << c;
    EXPECT_EQ(dos::video_row_text(10).substr(20, 4), "abQ ");
    // The cursor is an underline (lines 6-7 on colour) after the text.
    EXPECT_EQ(dos::cursor_state().start, 6);
    // Field column 20 plus three characters.
    EXPECT_EQ(dos::cursor_state().column, 23);
}

TEST_F(FieldEditorTest, EmptyTextShowsThreeBlanksInTheFieldAttribute) {
    dos::script_keys("\r");
    // Puts known letters on the screen first, so that the blanks written by the editor can be told
    // from cells it left alone. The w in column 23 must survive although the field is five wide.
    qd::ui::show_text(*ui, 0, 10, 20, 80, "xyzw", 0);
    std::string text;
    int cursor = 0;
    EXPECT_EQ(qd::ui::edit_field(*ui, 10, 20, 5, text, "\r", cursor, 0x70, 0x1F), 13);
    EXPECT_EQ(dos::video_row_text(10).substr(20, 4), "   w");
}

}  // namespace
