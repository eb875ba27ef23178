// The help viewer: topic to file, paging and scrolling, the prompts, the
// missing file, and the text too long for the block it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_state.h"
#include "platform/video.h"
#include "screen_texts.h"
#include "ui/help_viewer.h"
#include "ui/terminal_profile.h"
#include "ui_fixture.h"

namespace {

// The explicit length 2 is needed because the first byte is zero: a std::string built from the
// bare literal would stop there and be empty.
const std::string kPgDn("\0\x51", 2), kPgUp("\0\x49", 2);

// Strips blanks on the right only. Leading blanks are kept, so comparisons still check the column
// in which a text starts.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
std::string row(int r) { return trimmed(dos::video_row_text(r)); }

// Lines end in CR LF, and no \x1a end mark is added, unlike in the screen text.
std::string help_text(int lines) {
    std::string t;
    for (int n = 1; n <= lines; n++) t += "Hilfezeile " + std::to_string(n) + "\r\n";
    return t;
}

// Fixture that holds the screen text, the screen port and the key source as members, so they
// outlive each show_help call that uses them.
class HelpViewerTest : public uitest::UiTest {
protected:
    void SetUp() override { prepare(qdtest::test_settings(root)); }
    // Can run again after SetUp to restart with other settings. start() comes first, since the
    // profile, text table and port are set on top of it. A repeat call replaces the port, so
    // fs.screen must be pointed at the new one before the viewer runs.
    void prepare(const dos::Settings& s) {
        start(s);
        use_profile(qd::ui::built_in_profile());
        uitest::load_screen_lines(*ui, texts);
        port = std::make_unique<qd::ui::UiScreenPort>(*ui);
        fs.console_mode = false;
        fs.screen = port.get();
    }
    // fs.screen is a plain pointer into `port`, so it is cleared before the base class tears down.
    void TearDown() override {
        fs.screen = nullptr;
        UiTest::TearDown();
    }
    // Shows topic 4 of C:\QD\ over the presses; `look` sees the screen before press n.
    bool help(std::vector<std::string> presses, std::function<void(int)> look = {}) {
        // The keys stay in a member so that a test can still read press_number after the viewer
        // has returned.
        keys = std::make_unique<uitest::CountingKeys>(std::move(presses));
        keys->before_press = std::move(look);
        dos::set_key_source(keys.get());
        return qd::ui::show_help(fs, *ui, "c:\\qd\\", 4);
    }
    // The first and last line numbers shown on rows 5-20 ("" rows skipped).
    static std::string page() {
        std::string first, last;
        for (int r = 5; r <= 20; r++) {
            std::string s = row(r);
            if (s.empty()) continue;
            if (first.empty()) first = s;
            last = s;
        }
        return first + " .. " + last;
    }

    std::string texts;
    std::unique_ptr<qd::ui::UiScreenPort> port;
    std::unique_ptr<uitest::CountingKeys> keys;
};

TEST_F(HelpViewerTest, TopicNamesItsFile) {
    EXPECT_EQ(qd::ui::help_file_name("c:\\qd\\", 4), "c:\\qd\\qdh4.qdx");
    EXPECT_EQ(qd::ui::help_file_name("c:", 25), "c:qdh25.qdx");
    EXPECT_EQ(qd::ui::help_file_name("", 7), "qdh7.qdx");
    // The expected values fit two thirds of the free paragraphs, rounded down (601 gives 400),
    // with a ceiling, as 35840 gives just 2000.
    EXPECT_EQ(qd::ui::help_block_paragraphs(600), 400);
    EXPECT_EQ(qd::ui::help_block_paragraphs(601), 400);
    EXPECT_EQ(qd::ui::help_block_paragraphs(35840), 2000);
}

// Sixteen lines fill rows 5-20 exactly, so neither page key can move the text and each one brings
// up its prompt.
TEST_F(HelpViewerTest, ShortTextGivesBothPromptsAtOnce) {
    qdtest::write_file(root.path() / "qd" / "qdh4.qdx", help_text(16));
    std::vector<std::string> seen;
    EXPECT_TRUE(help({kPgDn, kPgUp, "e"}, [&](int n) { seen.push_back(page() + " | " + row(3)); }));
    // One of the blanks belongs to the " | " separator, so the hint follows 58 blanks on row 3.
    // With the 21-character end prompt in front, 37 blanks remain (21 + 37 = 58).
    EXPECT_EQ(seen[0], "Hilfezeile 1 .. Hilfezeile 16 |" + std::string(58, ' ') + " Bild auf/ab, E = Ende");
    EXPECT_EQ(seen[1], "Hilfezeile 1 .. Hilfezeile 16 | Ende des Hilfetextes." + std::string(37, ' ') + "Bild auf/ab, E = Ende");
    EXPECT_EQ(seen[2].substr(0, 55), "Hilfezeile 1 .. Hilfezeile 16 | Anfang des Hilfetextes.");
    EXPECT_EQ(dos::video_row_text(1).substr(0, 20), " Hilfe zum Programm ");
    // Leaving clears the body and row 3.
    for (int r = 3; r <= 20; r++) EXPECT_EQ(row(r), "") << r;
}

// Paging moves by 16 lines and does not pull the last page up to fill the screen: it starts at 33,
// not 25. A further page down there changes nothing, and paging up returns to 17 and then 1.
TEST_F(HelpViewerTest, FortyLinesPageByPage) {
    qdtest::write_file(root.path() / "qd" / "qdh4.qdx", help_text(40));
    std::vector<std::string> seen;
    help({kPgDn, " ", "3", "9", "9", "e"}, [&](int) { seen.push_back(page()); });
    std::vector<std::string> expected = {"Hilfezeile 1 .. Hilfezeile 16", "Hilfezeile 17 .. Hilfezeile 32",
                                         "Hilfezeile 33 .. Hilfezeile 40", "Hilfezeile 33 .. Hilfezeile 40",
                                         "Hilfezeile 17 .. Hilfezeile 32", "Hilfezeile 1 .. Hilfezeile 16"};
    EXPECT_EQ(seen, expected);
}

// With 40 lines and 16 rows, the top line can advance 24 times, from 1 to 25. The 25th press
// leaves the page as it is and shows the end prompt.
TEST_F(HelpViewerTest, LineDownScrollsUntilTheLastLineIsAtTheBottom) {
    qdtest::write_file(root.path() / "qd" / "qdh4.qdx", help_text(40));
    std::vector<std::string> presses(25, "2");
    presses.push_back("e");
    std::vector<std::string> seen;
    std::string prompt;
    help(presses, [&](int n) {
        seen.push_back(page());
        // Only the first 30 columns are taken, which leaves out the key hint further right on the
        // same row.
        if (n == 25) prompt = trimmed(dos::video_row_text(3).substr(0, 30));
    });
    EXPECT_EQ(seen[1], "Hilfezeile 2 .. Hilfezeile 17");
    EXPECT_EQ(seen[24], "Hilfezeile 25 .. Hilfezeile 40");
    EXPECT_EQ(seen[25], "Hilfezeile 25 .. Hilfezeile 40");
    EXPECT_EQ(prompt, "Ende des Hilfetextes.");
    EXPECT_EQ(dos::cursor_state().row, 20);
}

TEST_F(HelpViewerTest, LineUpAtTheTopScrollsBack) {
    qdtest::write_file(root.path() / "qd" / "qdh4.qdx", help_text(40));
    // To the second page, the cursor to its top row, then one line up.
    std::vector<std::string> presses = {kPgDn};
    // Fifteen presses carry the cursor from row 20 to row 5 without scrolling; the sixteenth,
    // added below, scrolls by one line.
    for (int i = 0; i < 15; i++) presses.push_back("8");
    presses.push_back("8");
    presses.push_back("e");
    std::vector<std::string> seen;
    help(presses, [&](int) { seen.push_back(page()); });
    EXPECT_EQ(seen[16], "Hilfezeile 17 .. Hilfezeile 32");
    EXPECT_EQ(seen[17], "Hilfezeile 16 .. Hilfezeile 31");
}

TEST_F(HelpViewerTest, MissingFileIsReportedUntilAKey) {
    std::string shown;
    EXPECT_FALSE(help({"x"}, [&](int) { shown = row(3); }));
    std::string text = "Hilfe nicht m\x94glich. c:\\qd\\qdh4.qdx";
    // The message is right-aligned, ending in column 80. Its 35 characters follow 45 blanks.
    EXPECT_EQ(shown, std::string(80 - text.size(), ' ') + text);
    EXPECT_EQ(keys->press_number, 1);
    EXPECT_EQ(trimmed(dos::video_row_text(1)), " Titel des Programms");
}

// A refusal stands alone on row 3: nothing of a longer key hint (line 45)
// stays beside it.
TEST_F(HelpViewerTest, RefusalsClearTheKeyHintFirst) {
    const std::string hint = "Bild auf = 9, Bild ab = 3, Zeile auf = 8, Zeile ab = 2, E = Ende";
    std::string long_hint;
    for (int n = 1; n <= 120; n++) {
        auto it = uitest::screen_lines().find(n);
        std::string line = it != uitest::screen_lines().end() ? it->second : "Zeile " + std::to_string(n);
        long_hint += (n == 45 ? hint : line) + "\r\n";
    }
    long_hint += '\x1a';
    qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(long_hint.data()),
                       static_cast<uint32_t>(long_hint.size()));
    const std::string missing = "Hilfe nicht m\x94glich. c:\\qd\\qdh4.qdx";
    const std::string too_long = "Nicht genug Speicher frei:  <21> 0  K verf\x81gbar ";
    // Both expected rows are a full 80 columns wide, so any leftover of the hint fails the
    // comparison. The 40000-byte file is larger than even a 2000-paragraph block, which holds
    // 32000 bytes.
    const struct {
        const char* name;
        size_t file_size;   // 0: no help file
        std::string row3;
    } cases[] = {
        {"missing file", 0, std::string(80 - missing.size(), ' ') + missing},
        {"text too long", 40000, "   " + too_long + std::string(77 - too_long.size(), ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist is no error, so this also works for the first case.
        std::filesystem::remove(root.path() / "qd" / "qdh4.qdx");
        if (c.file_size > 0) qdtest::write_file(root.path() / "qd" / "qdh4.qdx", std::string(c.file_size, 'x'));
        // Row 3 is recorded in both calls, because a refusal may wait for a key or merely poll for
        // one. The latest sample is the one compared.
        struct Watch : dos::KeySource {
            std::string row3;
            int read() override {
                row3 = dos::video_row_text(3);
                return 'e';
            }
            bool waiting() override {
                row3 = dos::video_row_text(3);
                return false;
            }
        } watch;
        dos::set_key_source(&watch);
        EXPECT_FALSE(qd::ui::show_help(fs, *ui, "c:\\qd\\", 4));
        EXPECT_EQ(watch.row3, c.row3);
    }
}

// The limit is checked from both sides: 6398 + 2 is exactly 6400 and fits, while 6399 + 2 is one
// byte too many.
TEST_F(HelpViewerTest, TextMustLeaveTwoBytesOfTheBlock) {
    // 600 paragraphs free: the block is 400 paragraphs, 6400 bytes.
    dos::Settings s = qdtest::test_settings(root);
    s.memory_paragraphs = 600;
    prepare(s);
    struct {
        uint32_t size;
        bool shown;
    } cases[] = {{6400, false}, {6399, false}, {6398, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string text = help_text(10);
        // Ten lines come to 141 bytes; the padding brings the file to the exact size under test.
        text.resize(c.size, 'x');
        qdtest::write_file(root.path() / "qd" / "qdh4.qdx", text);
        uint16_t before = dos::largest_free_block();
        // The refusal stands on row 3 while the timed wait asks for keys.
        struct Watch : dos::KeySource {
            std::string row3;
            // In the case that fits, this key ends the viewer.
            int read() override { return 'e'; }
            bool waiting() override {
                row3 = dos::video_row_text(3);
                return false;
            }
        } watch;
        dos::set_key_source(&watch);
        EXPECT_EQ(qd::ui::show_help(fs, *ui, "c:\\qd\\", 4), c.shown);
        if (!c.shown) {
            // The 51 columns are the 3 leading blanks plus the 48-character message.
            EXPECT_EQ(watch.row3.substr(0, 51), "   Nicht genug Speicher frei:  <21> 0  K verf\x81gbar ");
        }
        EXPECT_EQ(dos::largest_free_block(), before);       // the block is given back
    }
}

}  // namespace
