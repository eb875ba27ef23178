/*
 * Checks how the bytes of a terminal profile become key lines, control strings, init and reset
 * strings and six parameters, and how these settle the display mode. The first four tests edit a
 * ProfileSpec and pass its bytes to use_profile, which parses them and then chooses the display.
 * The last three write or omit qd6.qdx on the test's drive C: and go through the reading calls; a
 * refused or absent profile must leave the built-in PC profile in force.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace {

using uitest::build_profile;
using uitest::ProfileSpec;
using uitest::UiTest;

class ProfileTest : public UiTest {};

TEST_F(ProfileTest, TildeTailGivesTheStringsAndParameters) {
    ProfileSpec s = uitest::vt100_spec();
    s.tail_prefix = "any bytes\r\n";
    use_profile(build_profile(s));
    const qd::ui::TerminalProfile& p = ui->profile;
    EXPECT_EQ(p.delimiter, '~');
    EXPECT_EQ(qd::ui::reset_string(p), "\x1b" "c");
    EXPECT_EQ(qd::ui::init_string(p), "\x1b[?7l");
    // Parameters are numbered from 1, so element 0 here only fills the place; byte 0x18 of the
    // spec comes back as parameter 3, 24, which is also the row count checked below.
    const uint8_t params[7] = {0, 1, 0, 24, 0, 0, 0};
    for (int i = 1; i <= 6; i++) EXPECT_EQ(p.parameter[i], params[i]) << i;
    EXPECT_EQ(p.control[2], "\x1b[");
    EXPECT_EQ(p.control[5], "\x1b[0m");
    EXPECT_EQ(p.control[9], "\x1b[K");
    EXPECT_EQ(p.control[10], "\x1b[2J");
    EXPECT_EQ(p.key_line[1], "\x1bOP");
    EXPECT_EQ(p.key_line[21], "\x1b");   // the separator byte and an empty control string 1
    EXPECT_TRUE(ui->display.terminal_mode);
    EXPECT_EQ(ui->display.screen_rows, 24);
    EXPECT_FALSE(ui->display.retrace_wait);
}

TEST_F(ProfileTest, ControlStringsAreExpandedTrimmedAndCut) {
    ProfileSpec s;
    // The tab in the second string runs to column 8, so a is followed by seven blanks; the twenty
    // z are cut to 15.
    s.controls = {"one", "a\tb", "trail   ", std::string(20, 'z'), "x", "", "", "", "", "last"};
    s.line_end = "\r\n";
    use_profile(build_profile(s));
    EXPECT_EQ(ui->profile.control[1], "one");
    EXPECT_EQ(ui->profile.control[2], "a       b");
    EXPECT_EQ(ui->profile.control[3], "trail");
    EXPECT_EQ(ui->profile.control[4], std::string(15, 'z'));
    EXPECT_EQ(ui->profile.control[10], "last");
    EXPECT_EQ(ui->tables[2].line_count, 10);
    // With CR LF line ends each key line after the first begins with the LF.
    EXPECT_EQ(ui->profile.key_line[21], "\none");
}

TEST_F(ProfileTest, ParameterOneZeroSelectsDirectVideoWhateverTheStrings) {
    ProfileSpec s = uitest::vt100_spec();
    s.parameters[0] = '\0';
    use_profile(build_profile(s));
    EXPECT_FALSE(ui->display.terminal_mode);
    EXPECT_TRUE(ui->display.retrace_wait);   // colour adapter, misc bit 0 clear
    // The profile is not parsed again: only the second argument differs, and its bit 0 turns the
    // retrace wait off.
    qd::ui::choose_display(*ui, 1);
    EXPECT_FALSE(ui->display.retrace_wait);
}

TEST_F(ProfileTest, InitAndResetStringsAreSentAsBytes) {
    ProfileSpec s = uitest::vt100_spec();
    s.init = "\x1b[?7l\x84";
    use_profile(build_profile(s));
    testing::internal::CaptureStdout();
    qd::ui::send_init_string(*ui);
    // Byte 0x84 is a code page 437 character, so standard output carries its UTF-8 form, while Esc
    // and ASCII pass unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), dos::cp437_to_utf8("\x1b[?7l\x84"));
    testing::internal::CaptureStdout();
    qd::ui::send_reset_string(*ui);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b" "c");

    s.init.clear();
    s.reset.clear();
    use_profile(build_profile(s));
    testing::internal::CaptureStdout();
    qd::ui::send_init_string(*ui);
    qd::ui::send_reset_string(*ui);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ProfileTest, ProfileFileIsReadUpTo805Bytes) {
    ProfileSpec s = uitest::vt100_spec();
    std::string base = build_profile(s);
    // Pad the tail so the last delimiter is byte 805; what follows is not read.
    s.tail_prefix = std::string(qd::ui::kProfileBytes - base.size(), 'p');
    std::string bytes = build_profile(s);
    ASSERT_EQ(bytes.size(), qd::ui::kProfileBytes);
    // The bytes added end in #, so reading beyond the limit would leave # and not ~ as the last
    // byte.
    qdtest::write_file(root.path() / "idx" / "qd6.qdx", bytes + "#more#");
    EXPECT_EQ(qd::ui::read_terminal_profile(fs, *ui, "c:\\idx\\"), qd::kStatusOk);
    EXPECT_EQ(ui->profile.length, qd::ui::kProfileBytes);
    EXPECT_EQ(qd::ui::parse_terminal_profile(fs, *ui), qd::kStatusOk);
    EXPECT_EQ(ui->profile.delimiter, '~');
    EXPECT_EQ(qd::ui::init_string(ui->profile), "\x1b[?7l");
    EXPECT_FALSE(ui->profile.built_in);
}

struct BadProfile {
    const char* name;
    std::string bytes;
};

TEST_F(ProfileTest, UnusableProfileIsRefusedWithTheReportAndThePcProfileUsed) {
    ProfileSpec s = uitest::vt100_spec();
    std::string good = build_profile(s);
    ProfileSpec short_params = s;
    short_params.parameters = "\x01\x01";
    ProfileSpec three_delims = s;
    std::string no_fourth = build_profile(three_delims);
    size_t fourth_last = no_fourth.size();
    // Each search starts one byte before the last hit, so the fourth hit is the delimiter ahead of
    // the reset string; the key definitions keep their own ~, as in Esc [3~.
    for (int k = 0; k < 4; k++) fourth_last = no_fourth.rfind('~', fourth_last - 1);
    no_fourth.erase(fourth_last, 1);   // the delimiter before the reset string
    const BadProfile cases[] = {
        {"empty", ""},
        {"twenty lines only", good.substr(0, good.find('\x1b', 60))},
        {"29 lines", good.substr(0, good.rfind("\x1b[2J"))},
        {"three delimiters", no_fourth},
        {"parameters too short", build_profile(short_params)},
    };
    for (const BadProfile& c : cases) {
        qdtest::write_file(root.path() / "qd6.qdx", c.bytes);
        // A new state for each case, or built_in could still be set from the case before.
        ui = std::make_unique<qd::ui::UiState>();
        // Reading succeeds even for an empty file; the refusal comes from the parse.
        ASSERT_EQ(qd::ui::read_terminal_profile(fs, *ui, ""), qd::kStatusOk) << c.name;
        testing::internal::CaptureStdout();
        EXPECT_EQ(qd::ui::parse_terminal_profile(fs, *ui), qd::kStatusReported) << c.name;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("qd6.qdx"), std::string::npos) << c.name << ": " << out;
        EXPECT_TRUE(ui->profile.built_in) << c.name;
        qd::ui::choose_display(*ui, 0);
        EXPECT_FALSE(ui->display.terminal_mode) << c.name;
        // The PC profile has 25 rows; 24 would mean that the refused profile's parameter had been
        // used.
        EXPECT_EQ(ui->display.screen_rows, 25) << c.name;
    }
}

TEST_F(ProfileTest, MissingProfileIsReportedOnceAndThePcKeysWork) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(qd::ui::load_terminal_profile(fs, *ui, "c:\\nowhere\\"), qd::kStatusReported);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\a" + dos::cp437_to_utf8(qd::standard_message(fs, 4)) + "qd6.qdx\n");
    EXPECT_TRUE(ui->profile.built_in);
    qd::ui::choose_display(*ui, 0);
    EXPECT_FALSE(ui->display.terminal_mode);
    // PC function keys come as a zero byte and a scan code: 0 and ; is F1, 0 and H is cursor up.
    // The length 4 is needed because the literal contains zero bytes.
    dos::script_keys(std::string("\0;\0H", 4));
    EXPECT_EQ(qd::ui::next_key(*ui), 201);
    EXPECT_EQ(qd::ui::next_key(*ui), 21);
}

}  // namespace
