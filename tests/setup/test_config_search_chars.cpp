/*
 * Checks the setup menu for the wildcard, the two parenthesis characters and the table of 16
 * special characters. The rules for a single character and the cursor order are tested on plain
 * functions. The other tests go through run(), where W, O, C or S picks what to change and A
 * accepts it. An accepted change lands in ss.working and in the record on disk, but a refused one
 * leaves both as they were.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "config_fixture.h"
#include "setup/search_chars.h"

namespace {

using configtest::ConfigTest;
using qd::store::Cw;

constexpr char kDown = 25;

// The record of the fixture: parentheses ( ), wildcard *, entry 1 '#'.
class SearchCharsTest : public ConfigTest {
protected:
    void run(const std::string& typed) {
        keys.screens.clear();
        // The added E ends the menu, and the check below proves that it consumed every key. A test
        // in which the menu ends by itself has to call it directly.
        keys.type(typed + "E");
        qd::setup::search_characters_menu(env);
        EXPECT_EQ(keys.left(), 0u) << typed;
    }
    uint8_t wildcard() { return qd::store::cr_low(ss.working, Cw::wildcard); }
    // One control word holds both characters, the opening one in the low byte and the closing one
    // in the high byte.
    uint8_t open() { return qd::store::cr_low(ss.working, Cw::parenchr); }
    uint8_t close() { return qd::store::cr_high(ss.working, Cw::parenchr); }
    uint8_t entry(int k) { return qd::store::cr_special_char(ss.working, k); }
};

TEST(SearchChars, AvailabilityAndOrder) {
    qd::setup::SearchChars sc;
    sc.open = '(';
    sc.close = ')';
    sc.wildcard = '*';
    // The array counts from 0, the entries from 1: this is entry 1.
    sc.table[0] = '#';
    // Zero is available because it empties an entry. '#' is free for entry 1, which holds it
    // already, but taken for entry 2.
    const struct { int k; uint8_t c; bool available; } cases[] = {
        {2, 0, true},    {2, 32, false},  {2, '5', false}, {2, 'x', false}, {2, '?', false},
        {2, '.', false}, {2, '(', false}, {2, ')', false}, {2, '*', false}, {2, '#', false},
        {1, '#', true},  {2, '!', true},  {2, 255, true},  {2, 177, true},
    };
    for (const auto& c : cases) EXPECT_EQ(qd::setup::special_available(sc, c.k, c.c), c.available) << int(c.c);
    std::vector<int> order{1};
    // The table stands in two columns of eight: right goes from k to k+8, then to k+1 in the next
    // row, and from 16 back to 1.
    for (int i = 0; i < 16; i++) order.push_back(qd::setup::special_right(order.back()));
    EXPECT_EQ(order, (std::vector<int>{1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16, 1}));
    for (int k = 1; k <= 16; k++) EXPECT_EQ(qd::setup::special_left(qd::setup::special_right(k)), k);
    // Digits count as choosable keys although the table refuses them, since a digit may be the
    // wildcard. Codes from 177 up are no keys here, yet the table takes them as numbers.
    for (uint8_t c = 33; c <= 176 && c >= 33; c++) EXPECT_EQ(qd::setup::is_choosable_key(c), !std::isalpha(c)) << int(c);
    EXPECT_FALSE(qd::setup::is_choosable_key(177));
}

TEST_F(SearchCharsTest, QuestionMarkRefusedEverywhere) {
    // Table entries are typed as decimal codes, and 63 is the question mark.
    const struct { const char* keys; char field; uint8_t kept; } cases[] = {
        {"W?A", 'W', '*'}, {"O?A", 'O', '('}, {"C?A", 'C', ')'}, {"S63\rA", 'S', '#'},
    };
    for (const auto& c : cases) {
        run(c.keys);
        uint8_t now = c.field == 'W' ? wildcard() : c.field == 'O' ? open() : c.field == 'C' ? close() : entry(1);
        EXPECT_EQ(now, c.kept) << c.keys;
        EXPECT_TRUE(keys.was_shown("#269")) << c.keys;
    }
    EXPECT_EQ(disk_record(), record);
}

TEST_F(SearchCharsTest, ParenthesisRules) {
    // Each run works on what the one before left, so the order matters: '(' and ')' must still be
    // in place for the refusals, and '<' must be set before the final word is checked.
    run("O)A");
    EXPECT_TRUE(keys.was_shown("#259"));
    EXPECT_EQ(open(), '(');
    run("C(A");
    EXPECT_TRUE(keys.was_shown("#263"));
    run("O*A");
    EXPECT_TRUE(keys.was_shown("#258"));
    run("O(A");   // the current opening character again
    EXPECT_EQ(open(), '(');
    run("O<A");
    EXPECT_EQ(open(), '<');
    EXPECT_EQ(close(), ')');
    run("C>A");
    EXPECT_EQ(close(), '>');
    EXPECT_EQ(disk_word(disk_record(), Cw::parenchr), '<' | ('>' << 8));
}

TEST_F(SearchCharsTest, DigitWildcardAcceptedNotInTheTable) {
    run("W5A");
    EXPECT_EQ(wildcard(), '5');
    // The wildcard is only the low byte of its word; a save that wrote the whole word would
    // destroy the byte at 121.
    EXPECT_EQ(static_cast<uint8_t>(disk_record()[121]), 0x55) << "the high byte kept";
    run(std::string("S") + kDown + "53\rA");
    EXPECT_EQ(entry(2), 0);
    EXPECT_TRUE(keys.was_shown("#269"));
}

TEST_F(SearchCharsTest, ParenthesisAsWildcardMarksTheChoiceInvalidUntilAValidKey) {
    // A does not accept the invalid choice, so Esc is needed to get out, and the old wildcard
    // stays.
    run("W(A\x1b");
    EXPECT_TRUE(keys.was_shown("Dieses Zeichen wird bereits als Klammer auf und zu Zeichen benutzt"));
    EXPECT_TRUE(keys.was_shown("Unzul\x84ssige Zeichen ausgew\x84hlt"));
    EXPECT_EQ(wildcard(), '*');
    run("W(~A");
    EXPECT_EQ(wildcard(), '~');
}

TEST_F(SearchCharsTest, PlusMinusAndNumbersInTheTable) {
    // Values run in a ring of 256 with 0 as empty: 255 plus one is 0, and 0 minus one is 255.
    // Steps pass over unavailable codes, so '#' (35) skips 36 and 37 and lands on '&' (38).
    const struct { const char* name; std::string keys; int k; uint8_t result; bool shown270; } cases[] = {
        {"+ on 255 empties", std::string{kDown} + "255\r+A", 2, 0, false},
        {"- on empty gives 255", std::string{kDown} + "-A", 2, 255, false},
        {"- skips a taken 255", std::string{kDown} + "255\r" + kDown + "-A", 3, 254, false},
        {"+ from # skips the reserved $ and %", "+A", 1, '&', false},
        {"300 is too big", std::string{kDown} + "300\rA", 2, 0, true},
        {"0 empties", "0\rA", 1, 0, false},
        {"A ends the number and accepts", std::string{kDown} + "33A", 2, '!', false},
    };
    for (const auto& c : cases) {
        write_index_file("qd1.qdx", record);
        reload();
        run("S" + c.keys);
        EXPECT_EQ(entry(c.k), c.result) << c.name;
        EXPECT_EQ(keys.was_shown("#270"), c.shown270) << c.name;
    }
}

TEST_F(SearchCharsTest, TableSavedOnlyWhileIdle) {
    run(std::string("S") + kDown + "33\rA");
    EXPECT_EQ(static_cast<uint8_t>(disk_record()[127]), '!');
    // With this state letter the list is not idle, so accepting neither writes the record nor
    // keeps the change in the working copy.
    set_state_letter('d');
    run(std::string("S") + kDown + kDown + "34\rA");
    EXPECT_EQ(entry(3), 0) << "thrown away";
    EXPECT_EQ(static_cast<uint8_t>(disk_record()[128]), 0);
    // A refused wildcard change ends the menu at once: the E is left over.
    keys.type("W~AE");
    qd::setup::search_characters_menu(env);
    EXPECT_EQ(keys.left(), 1u);
    EXPECT_EQ(wildcard(), '*');
}

}  // namespace
