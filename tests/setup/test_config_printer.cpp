/*
 * Checks the printer strings on two levels: the conversion between raw bytes and the text that can
 * be typed, and the setup screen that edits two such strings in qdprt.qdx. The file holds each
 * string as a length byte followed by its bytes, and whatever follows the second string has to
 * survive a save. The screen turns stored bytes into text, validates the text on Enter and on
 * accept, and turns it back into bytes to save. Tests write the file and queue the keys before
 * calling printer_setup, then compare the file byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config_fixture.h"
#include "setup/printer.h"

namespace {

using configtest::ConfigTest;
using qd::setup::PrinterTextCheck;

TEST(PrinterText, TextFormAndBack) {
    // Bytes that cannot stand as themselves become a backslash and three decimal digits, so ESC,
    // 27, is \027. The backslash is written as \092, or a stored one could not be told from the
    // start of an escape.
    const struct { std::string bytes, text; } cases[] = {
        {"\x1B" "E", "\\027E"}, {"\\", "\\092"}, {" ", "\\032"}, {"\x07", "\\007"},
        {"\xFF", "\\255"}, {"AZaz09!~", "AZaz09!~"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(qd::setup::printer_text_form(c.bytes, text)) << c.text;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(qd::setup::printer_bytes(text), c.bytes) << c.text;
    }
    std::string text;
    // Each ESC takes four characters, so 20 of them fill the field of 80 exactly and one more
    // plain character makes the conversion fail.
    EXPECT_TRUE(qd::setup::printer_text_form(std::string(20, '\x1B'), text));   // 80 characters
    EXPECT_EQ(text.size(), 80u);
    EXPECT_FALSE(qd::setup::printer_text_form(std::string(20, '\x1B') + "x", text)) << "81 do not fit the field";
}

TEST(PrinterText, Validation) {
    // An escape needs exactly three digits and a value up to 255. A space or a character above
    // ASCII is reported as a bad character even inside an escape, as in the last case.
    const struct { const char* text; PrinterTextCheck check; } cases[] = {
        {"\\255", PrinterTextCheck::kValid},       {"\\209", PrinterTextCheck::kValid},
        {"\\000\\027E", PrinterTextCheck::kValid}, {"", PrinterTextCheck::kValid},
        {"\\256", PrinterTextCheck::kBadEscape},   {"\\2a5", PrinterTextCheck::kBadEscape},
        {"\\25", PrinterTextCheck::kBadEscape},    {"ab\\", PrinterTextCheck::kBadEscape},
        {"a b", PrinterTextCheck::kBadCharacter},  {"\x82", PrinterTextCheck::kBadCharacter},
        {"\\2 5", PrinterTextCheck::kBadCharacter},
    };
    for (const auto& c : cases) EXPECT_EQ(qd::setup::check_printer_text(c.text), c.check) << c.text;
}

class PrinterTest : public ConfigTest {
protected:
    std::string field_text(int row) {
        std::string r = dos::video_row_text(row).substr(26);
        while (!r.empty() && r.back() == ' ') r.pop_back();
        return r;
    }
};

TEST_F(PrinterTest, MissingFileCreatedEscWithoutChangesAsksNothing) {
    keys.type("\x1b");
    qd::setup::printer_setup(env);
    // Two zero length bytes are two empty strings. The size is given because the literal would
    // otherwise end at its first zero.
    EXPECT_EQ(index_file("qdprt.qdx"), std::string("\0\0", 2));
    EXPECT_FALSE(keys.was_shown("#10"));
    EXPECT_TRUE(keys.was_shown("#355"));
    EXPECT_EQ(keys.left(), 0u);
}

TEST_F(PrinterTest, AFileThatCannotBeCreatedShowsTheFileMessage) {
    // A directory under the file's name makes both opening and creating fail, which leads to the
    // file message instead of the editing screen.
    std::filesystem::create_directories(root.path() / "IDX" / "qdprt.qdx");   // a directory of that name
    qd::setup::printer_setup(env);
    EXPECT_TRUE(keys.was_shown("#153 qdprt.qdx"));
    EXPECT_FALSE(keys.was_shown("#355"));
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "IDX" / "qdprt.qdx"));
}

TEST_F(PrinterTest, StoredEscapeShownAndTypedTextSavedWithoutShortening) {
    // Length 2 with ESC and E, length 1 with a backslash, then ten bytes that belong to neither
    // string: 15 in all. The literal is split after \x1B because E is a hex digit.
    write_index_file("qdprt.qdx", std::string("\x02\x1B" "E\x01\\" "TAIL-BYTES", 15));
    keys.type("\xD0");   // accept at once: the texts round-trip
    qd::setup::printer_setup(env);
    EXPECT_TRUE(keys.screens.front().find("\\027E") != std::string::npos);
    EXPECT_TRUE(keys.screens.front().find("\\092") != std::string::npos);
    EXPECT_EQ(index_file("qdprt.qdx"), std::string("\x02\x1B" "E\x01\\" "TAIL-BYTES", 15));

    // Field 1 emptied and typed anew, field 2 gets \032.
    keys.type(std::string("\xD5") + std::string(10, '\x08') + "\\027E" + "\r" + "\xD5" + std::string(10, '\x08') +
              "\\032" + "\x01");
    qd::setup::printer_setup(env);
    EXPECT_EQ(index_file("qdprt.qdx"), std::string("\x02\x1B" "E\x01 " "TAIL-BYTES", 15));
}

// Each save of the printer file is told for the trail of changes; leaving
// without a save tells nothing.
TEST_F(PrinterTest, ASaveIsToldAsOneChangeOfThePrinterFile) {
    std::vector<qd::Change> told;
    // The lambda keeps a reference to told, so the vector has to outlive both calls of
    // printer_setup.
    env.tell = [&told](const qd::Change& c) { told.push_back(c); };
    write_index_file("qdprt.qdx", std::string("\0\0", 2));
    keys.type("\x1b");
    qd::setup::printer_setup(env);
    EXPECT_TRUE(told.empty());
    // X is stored as length 1 and its byte, followed by the zero length of the empty second
    // string: three bytes.
    keys.type("X\xD0");
    qd::setup::printer_setup(env);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].what, "printer");
    ASSERT_EQ(told[0].details.size(), 1u);
    EXPECT_EQ(told[0].details[0], (std::pair<std::string, std::string>{"file", "qdprt.qdx"}));
    EXPECT_EQ(told[0].result, qd::ChangeResult::kDone);
    EXPECT_EQ(index_file("qdprt.qdx"), std::string("\x01X\0", 3));
}

TEST_F(PrinterTest, RefusedTextsAreEditedAgain) {
    // A bad character gives #353 and a bad escape #354, the two refusals that check_printer_text
    // tells apart.
    const struct { const char* typed; const char* line; } cases[] = {
        {"a b", "#353"}, {"\\256", "#354"}, {"\\2a5", "#354"},
    };
    for (const auto& c : cases) {
        write_index_file("qdprt.qdx", std::string("\0\0", 2));
        keys.screens.clear();
        // Accept is refused; Esc then asks, and j leaves without saving.
        keys.type(std::string(c.typed) + "\xD0" + "\x1b" + "j");
        qd::setup::printer_setup(env);
        EXPECT_TRUE(keys.was_shown(c.line)) << c.typed;
        EXPECT_TRUE(keys.was_shown("#10")) << c.typed;
        EXPECT_EQ(index_file("qdprt.qdx"), std::string("\0\0", 2)) << c.typed;
        EXPECT_EQ(keys.left(), 0u) << c.typed;
    }
    // Enter to the other field is refused as well while the text is bad.
    write_index_file("qdprt.qdx", std::string("\0\0", 2));
    // Enter is refused for \999, so the cursor stays in field 1. Three backspaces leave the
    // backslash, 255 completes it to \255, and Enter now moves on to take the X. The file then
    // holds 1, FFh, 1, X.
    keys.type("\\999\r\x08\x08\x08" "255\rX\x01");
    qd::setup::printer_setup(env);
    EXPECT_EQ(index_file("qdprt.qdx"), std::string("\x01\xFF\x01X", 4));
}

TEST_F(PrinterTest, TooLongOrCutStoredStringsShowTheFileMessage) {
    // In the first case the length byte is 21, and 21 control bytes at four characters each give
    // 84, over the 80 of the field. The empty file is refused too, unlike a missing one, which is
    // created.
    const std::string cases[] = {
        std::string(1, '\x15') + std::string(21, '\x01') + std::string(1, '\0'),   // 84 characters as text
        std::string("\x05" "ab", 3),                                               // ends inside string 1
        std::string("\x01" "a", 2),                                                // no second length
        std::string(),
    };
    for (const std::string& stored : cases) {
        write_index_file("qdprt.qdx", stored);
        keys.screens.clear();
        qd::setup::printer_setup(env);
        EXPECT_TRUE(keys.was_shown("#153 qdprt.qdx")) << stored.size();
        EXPECT_FALSE(keys.was_shown("#355")) << stored.size();
        EXPECT_EQ(index_file("qdprt.qdx"), stored) << "left as it was";
    }
}

}  // namespace
