// The selection list: entries in memory blocks of their own, the box, the
// moving keys and digits, the confirm question, the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video.h"
#include "screen_texts.h"
#include "ui/selection_list.h"
#include "ui/terminal_profile.h"
#include "ui_fixture.h"

namespace {

// The explicit length 2 keeps the scan code that follows the NUL.
const std::string kDown("\0\x50", 2), kUp("\0\x48", 2), kPgDn("\0\x51", 2), kEnd("\0\x4F", 2);

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// The 30 cells of box row i (screen row 7 + i), blanks at the end dropped.
std::string box_row(int i) { return trimmed(dos::video_row_text(7 + i).substr(25, 30)); }
// The cells just above the ten entry rows (screen row 6) and just below them (row 17) carry arrows
// when entries are hidden in that direction.
std::string marks(int row) { return dos::video_row_text(row).substr(25, 2); }

// Holds the list and the outputs of list_select, so that a test can look at both after the loop
// has ended. key is the code that ended it and selected the index of the entry.
class SelectionListTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        use_profile(qd::ui::built_in_profile());
        // The low byte 0x07 is the colour of a normal entry and the high byte 0x1F that of the row
        // under the cursor.
        const uint16_t colors[4] = {0x1F07, 0x7007, 0x7007, 0x7007};
        qd::ui::set_colors(*ui, colors);
        uitest::load_screen_lines(*ui, texts);
        qd::ui::list_init(list);
    }
    void TearDown() override {
        // The entries' memory blocks go back before the base class takes its own part down.
        qd::ui::list_clear(list);
        UiTest::TearDown();
    }
    void fill(int n) {
        // The assertion leaves just this helper, not the test that called it. The number in each
        // name equals the entry's index, which the checks rely on.
        for (int i = 0; i < n; i++) ASSERT_EQ(qd::ui::list_append(fs, list, "Name " + std::to_string(i)), qd::kStatusOk);
    }
    // Runs the loop over the key presses; `look` sees the screen before press n.
    void select(std::vector<std::string> presses, bool confirm = false, std::function<void(int)> look = {}) {
        keys = std::make_unique<uitest::CountingKeys>(std::move(presses));
        // Must be set before the loop below starts, or the look at the first press would be
        // missed.
        keys->before_press = std::move(look);
        dos::set_key_source(keys.get());
        // Draws the box in full; the loop after it redraws what changes.
        qd::ui::list_show(*ui, list);
        // The yes value carries j in its low byte and J in its high byte, and is used when confirm
        // asks its question. key and selected are filled in by the call.
        qd::ui::list_select(*ui, 'j' | ('J' << 8), confirm, key, selected, list);
    }

    std::string texts;
    qd::ui::SelectionList list;
    std::unique_ptr<uitest::CountingKeys> keys;
    uint8_t key = 0;
    int selected = -1;
};

// A list gives its entries' blocks back when it ends, and when it is set
// up anew over entries it still holds.
TEST_F(SelectionListTest, EntriesAreGivenBackWhenTheListEnds) {
    // The largest free block serves as the measure: it shrinks as entries are added and must
    // return to this value once they are gone.
    uint16_t before = dos::largest_free_block();
    {
        qd::ui::SelectionList local;
        qd::ui::list_init(local);
        for (int i = 0; i < 5; i++) ASSERT_EQ(qd::ui::list_append(fs, local, "Name " + std::to_string(i)), qd::kStatusOk);
        uint16_t filled = dos::largest_free_block();
        EXPECT_LT(filled, before);
        // Setting up a list that still holds entries has to free them first. If it merely reset
        // the count, the largest block would stay small.
        qd::ui::list_init(local);
        EXPECT_EQ(local.count, 0);
        EXPECT_EQ(dos::largest_free_block(), before);
        for (int i = 0; i < 5; i++) ASSERT_EQ(qd::ui::list_append(fs, local, "Name " + std::to_string(i)), qd::kStatusOk);
        // The same five entries cost the same memory the second time, so nothing was lost in
        // between.
        EXPECT_EQ(dos::largest_free_block(), filled);
    }
    EXPECT_EQ(dos::largest_free_block(), before);
}

TEST_F(SelectionListTest, ThreeEntriesStopOnTheLast) {
    fill(3);
    // One more press than there are steps to make: the cursor stops on entry 2 and doesn't wrap to
    // the top.
    select({kDown, kDown, kDown, kDown, "\r"}, false, [&](int n) {
        if (n == 0) {
            // A double-line frame in the PC character set, 32 cells wide from column 24 and
            // reaching from row 5 to row 18.
            EXPECT_EQ(dos::video_row_text(5).substr(24, 32), "\xC9" + std::string(30, '\xCD') + "\xBB");
            EXPECT_EQ(dos::video_row_text(12).substr(24, 32), "\xBA" + std::string(30, ' ') + "\xBA");
            EXPECT_EQ(dos::video_row_text(18).substr(24, 32), "\xC8" + std::string(30, '\xCD') + "\xBC");
        }
    });
    EXPECT_EQ(key, 13);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(list.cursor, 2);
    EXPECT_EQ(box_row(0), "0: Name 0");
    EXPECT_EQ(box_row(2), "2: Name 2");
    EXPECT_EQ(box_row(3), "");
    // All three entries fit, so neither arrow is shown.
    EXPECT_EQ(marks(6), "  ");
    EXPECT_EQ(marks(17), "  ");
    // Screen row 9 is box row 2, the entry under the cursor.
    EXPECT_EQ(dos::video_cell(9, 25).attribute, 0x1F);   // the cursor row highlighted
    EXPECT_EQ(dos::video_cell(7, 25).attribute, 0x07);
}

TEST_F(SelectionListTest, TwentyFiveEntriesScrollByOne) {
    fill(25);
    // Nine presses bring the cursor to the last box row; the tenth can't move it further and
    // scrolls the list by one instead.
    select(std::vector<std::string>(10, kDown), false);
    // The script ended: the end of input reads as Esc, which leaves.
    EXPECT_EQ(key, 210);
    EXPECT_EQ(list.top, 1);
    // The cursor is a row of the box, not an entry index. Here top 1 plus cursor 9 stands for
    // entry 10.
    EXPECT_EQ(list.cursor, 9);
    EXPECT_EQ(box_row(0), "0: Name 1");
    // The digit in front numbers the box row and doesn't belong to the entry, so after scrolling
    // the two differ.
    EXPECT_EQ(box_row(9), "9: Name 10");
    EXPECT_EQ(marks(6), "\x1E\x1E");
    EXPECT_EQ(marks(17), "\x1F\x1F");
}

TEST_F(SelectionListTest, DigitsPickVisibleRowsOnly) {
    fill(5);
    // Five entries fill rows 0 to 4, so 7 names no row and the loop reads on. The 3 picks its row
    // and ends the loop at once, without Enter.
    select({"7", "3"});
    EXPECT_EQ(key, '3');
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(list.cursor, 3);
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(keys->press_number, 2);   // 7 was read and passed over
}

TEST_F(SelectionListTest, PageDownNearTheEndShowsTheLastTen) {
    fill(25);
    // The first press moves top from 0 to 10. The second would reach 20 but is held at 25 - 10 =
    // 15, so the box stays full.
    select({kPgDn, kPgDn, "\r"});
    EXPECT_EQ(list.top, 15);
    EXPECT_EQ(selected, 15);
    EXPECT_EQ(box_row(0), "0: Name 15");
    EXPECT_EQ(box_row(9), "9: Name 24");
    EXPECT_EQ(marks(17), "  ");
}

TEST_F(SelectionListTest, LeavingKeysAndTheConfirmQuestion) {
    struct Case {
        const char* name;
        // Without the question Esc comes back directly as 210. With it, a yes key gives 210 too,
        // while any refusal gives 0, which tells the caller not to leave.
        bool confirm;
        std::string answer;
        uint8_t key;
    } cases[] = {
        {"no flag", false, "", 210},
        {"answered no", true, "n", 0},
        {"answered with the first yes key", true, "j", 210},
        {"answered with the second yes key", true, "J", 210},
    };
    fill(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string question;
        std::vector<std::string> presses = {"\x1b"};
        if (c.confirm) presses.push_back(c.answer);
        select(presses, c.confirm, [&](int n) {
            // Press 1 is the answer, so the question is on the screen just before it. It stands in
            // row 3 from column 58 and is gone by the time the call has returned.
            if (n == 1) question = trimmed(dos::video_row_text(3).substr(58));
        });
        EXPECT_EQ(key, c.key);
        if (c.confirm) {
            EXPECT_EQ(question, "Sind Sie sicher? j/n");
        }
        EXPECT_EQ(trimmed(dos::video_row_text(3)), "");
    }
}

TEST_F(SelectionListTest, OtherKeysComeBackToTheCaller) {
    fill(4);
    struct {
        std::string press;
        uint8_t key;
        // The entry under the cursor when the key came, so that the caller knows what to act on.
        // The plain letter a comes back as 208, the accept code, whereas d and x come back
        // unchanged.
        int selected;
    } cases[] = {{kDown + "d", 'd', 1}, {kDown + kDown + std::string("\0\x53", 2), 216, 2}, {"a", 208, 0}, {"x", 'x', 0}};
    for (const auto& c : cases) {
        // The list outlives each case, so the cursor has to go back to the first entry by hand.
        list.cursor = 0;
        list.top = 0;
        std::vector<std::string> presses;
        for (size_t i = 0; i < c.press.size();) {
            // A NUL and its scan code must stay together as one press; each other byte is a press
            // of its own.
            size_t n = c.press[i] == '\0' ? 2 : 1;
            presses.push_back(c.press.substr(i, n));
            i += n;
        }
        select(presses);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST_F(SelectionListTest, OnlyTwoRowsAreRedrawnWhileTopStays) {
    fill(5);
    select({kDown, kDown}, false, [&](int n) {
        // A mark in row 4 that no full drawing would leave.
        if (n == 0) qd::ui::show_text(*ui, 0, 11, 25, 1, "#", 0);
    });
    // Two moves down touched box rows 0 to 2. Row 4 still has the mark where its digit was, so it
    // was not drawn again.
    EXPECT_EQ(box_row(4), "#: Name 4");
    EXPECT_EQ(dos::video_cell(9, 25).attribute, 0x1F);
    // The row the cursor left is back in the normal colour.
    EXPECT_EQ(dos::video_cell(8, 25).attribute, 0x07);
}

TEST_F(SelectionListTest, AppendLimitsAndDelete) {
    // An empty name is passed over, yet reported as success.
    EXPECT_EQ(qd::ui::list_append(fs, list, ""), qd::kStatusOk);
    EXPECT_EQ(list.count, 0);
    fill(256);
    // A list takes 256 entries at most. Further ones are dropped and the status is still
    // kStatusOk, so a caller that must know has to compare count.
    EXPECT_EQ(qd::ui::list_append(fs, list, "one more"), qd::kStatusOk);
    EXPECT_EQ(list.count, 256);
    EXPECT_EQ(qd::ui::list_get(list, 255), "Name 255");
    // An index outside the list gives an empty text, on either side.
    EXPECT_EQ(qd::ui::list_get(list, 256), "");
    EXPECT_EQ(qd::ui::list_get(list, -1), "");

    uint16_t before = dos::largest_free_block();
    qd::ui::list_delete(list, 0);
    EXPECT_EQ(list.count, 255);
    // The entries behind a deleted one move down by one index.
    EXPECT_EQ(qd::ui::list_get(list, 0), "Name 1");
    qd::ui::list_clear(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_GT(dos::largest_free_block(), before);

    // Deleting the entry under the cursor at the end moves the cursor up.
    fill(3);
    // Entry 2 is the last, so after its deletion the cursor would point behind the list; it has to
    // move to 1.
    list.cursor = 2;
    qd::ui::list_delete(list, 2);
    EXPECT_EQ(list.cursor, 1);
    EXPECT_EQ(qd::ui::list_get(list, 1), "Name 1");
}

TEST_F(SelectionListTest, NoMemoryShowsTheMessageAndKeepsTheList) {
    fill(2);
    // Take every paragraph that is left.
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(dos::largest_free_block(), segment, largest), 0);
    // The message is shown on row 0 for a while and then taken away: keep what was shown.
    struct Shown : qd::ui::UiScreenPort {
        using qd::ui::UiScreenPort::UiScreenPort;
        std::vector<std::string> texts;
        void show_at(int row, int column, std::string_view text, int style) override {
            // Joins row and text, so one comparison checks both where the message stood and what
            // it said.
            texts.push_back(std::to_string(row) + ":" + std::string(text));
            qd::ui::UiScreenPort::show_at(row, column, text, style);
        }
    } port(*ui);
    // Makes the message go through the screen port instead of the console.
    fs.console_mode = false;
    fs.screen = &port;
    EXPECT_EQ(qd::ui::list_append(fs, list, "Name 2"), qd::kStatusNoMemory);
    // The failed append must leave the two earlier entries counted and in place.
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(port.texts, std::vector<std::string>{"0:Nicht genug Speicher frei:  <153>: 0 K verf\x81gbar ;  1 K gebraucht "});
    // The port is local to this test while fs belongs to the fixture, so the pointer is taken out
    // before the port ends.
    fs.screen = nullptr;
    dos::free_memory(segment);
}

}  // namespace
