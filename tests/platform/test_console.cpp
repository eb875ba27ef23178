// The console: code page 437 on a UTF-8 terminal, keys from the script first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

// All 256 byte values in order, the zero byte included. The counter is an int because an 8-bit one
// would never reach 256 and the loop would not end.
std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string bytes = all_bytes();
    std::string utf8 = dos::cp437_to_utf8(bytes);
    EXPECT_EQ(dos::utf8_to_cp437(utf8), bytes);
    // Every upper-half byte is its own character.
    std::set<std::string> seen;
    // The set drops duplicates, so two bytes sharing one character would leave fewer than 128
    // entries.
    for (int b = 0x80; b < 256; ++b) seen.insert(dos::cp437_to_utf8(std::string(1, char(b))));
    EXPECT_EQ(seen.size(), 128u);
}

TEST(CodePage, KnownCharacters) {
    struct Case { const char* cp437; const char* utf8; };
    // Each row must hold in both directions. The literals are split where a hex escape is followed
    // by a character that is itself a hex digit: "\x9C5" would be read as one escape.
    const Case cases[] = {
        {"\x84\x94\x81\x8E\x99\x9A\xE1", "äöüÄÖÜß"},
        {"\xC9\xCD\xBB\xB3\xDB\xB0", "╔═╗│█░"},
        {"\x07\x1B\x0D\x0A\x7F", "\x07\x1B\x0D\x0A\x7F"},  // control bytes pass through
        {"Index \x9C" "5 \xF8", "Index £5 °"},
        {"\xFF", "\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos::cp437_to_utf8(c.cp437), c.utf8);
        EXPECT_EQ(dos::utf8_to_cp437(c.utf8), c.cp437);
    }
}

TEST(CodePage, UnmappedAndBrokenInputBecomesQuestionMarks) {
    struct Case { std::string utf8; std::string cp437; };
    // A broken sequence costs one question mark for each of its bytes, so the two bytes E2 95 give
    // two, while a complete four-byte character gives just one. The beta row works one way only,
    // as 0xE1 converts back to sharp s, and so it can't stand in the table of the test above.
    const Case cases[] = {
        {"€", "?"},
        {"a\xC3", "a?"},            // cut off
        {"\x80x", "?x"},            // stray continuation byte
        {"\xE2\x95", "??"},         // cut-off three-byte sequence
        {"\xF0\x9F\x98\x80!", "?!"},  // outside the code page
        {"β", "\xE1"},              // the usual stand-in for sharp s
    };
    for (const Case& c : cases) EXPECT_EQ(dos::utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
}

// Glyphs are what a screen cell shows, so control codes have pictures here, whereas the text
// conversion passes them through: 0x7F is a house as a glyph but stays 0x7F as text.
TEST(CodePage, GlyphsForTheDisplay) {
    EXPECT_EQ(dos::cp437_glyph(0x01), U'\u263A');
    EXPECT_EQ(dos::cp437_glyph(0x10), U'\u25BA');
    EXPECT_EQ(dos::cp437_glyph(0x7F), U'\u2302');
    EXPECT_EQ(dos::cp437_glyph(0x00), U' ');
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(dos::cp437_glyph(uint8_t(b)), char32_t(b));
    std::set<char32_t> glyphs;
    for (int b = 1; b < 256; ++b) glyphs.insert(dos::cp437_glyph(uint8_t(b)));
    EXPECT_EQ(glyphs.size(), 255u);  // only 0 shares its glyph (with the blank)
}

TEST(Console, WritesUtf8ToStandardOutput) {
    testing::internal::CaptureStdout();
    // The literal is split before the e, which would otherwise be taken as another digit of the
    // hex escape.
    dos::console_write("Gr\x94\xE1" "e ");
    dos::console_put('\x81');
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Größe ü");
}

// A key source that gives a, b and c and then -1 for the end of input. Waiting turns false at the
// same point, so both calls agree on when it is drained.
class CountingSource : public dos::KeySource {
public:
    int read() override { return next_ < 3 ? 'a' + next_++ : -1; }
    bool waiting() override { return next_ < 3; }
    int next_ = 0;
};

class ConsoleInput : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root_); }
    void TearDown() override {
        // The tests install sources that are local variables and are gone by now, so the pointer
        // kept by the console must be dropped before anything reads again.
        dos::set_key_source(nullptr);
        dos::clear_script();
    }
    qdtest::TempDir root_;
};

TEST_F(ConsoleInput, ScriptIsReadFirstAndItsEndIsTheEndOfInput) {
    dos::script_keys("x\r");
    // A second call adds to the queue and does not replace it: x and the carriage return still
    // come out first.
    dos::script_keys("\x1B");
    EXPECT_TRUE(dos::console_input_waiting());
    EXPECT_EQ(dos::console_read(), 'x');
    EXPECT_EQ(dos::console_read(), '\r');
    EXPECT_EQ(dos::console_read(), 27);
    EXPECT_FALSE(dos::console_input_waiting());
    EXPECT_EQ(dos::console_read(), -1);
}

TEST_F(ConsoleInput, AfterTheScriptTheInstalledSourceIsRead) {
    CountingSource source;
    dos::set_key_source(&source);
    EXPECT_EQ(dos::key_source(), &source);
    // Queued after the source was installed, yet read before it: the script has priority whatever
    // the order of the calls. Once it is drained, both waiting and reading turn to the source.
    dos::script_keys("\xE1");
    EXPECT_EQ(dos::console_read(), 0xE1);  // bytes, not signed chars
    EXPECT_TRUE(dos::console_input_waiting());
    EXPECT_EQ(dos::console_read(), 'a');
    EXPECT_EQ(dos::console_read(), 'b');
    EXPECT_EQ(dos::console_read(), 'c');
    EXPECT_FALSE(dos::console_input_waiting());
    EXPECT_EQ(dos::console_read(), -1);
}

TEST_F(ConsoleInput, ClearScriptDropsQueuedKeys) {
    CountingSource source;
    dos::set_key_source(&source);
    dos::script_keys("zz");
    dos::clear_script();
    // Getting a and not z shows that the queued keys are gone and that the installed source was
    // left in place.
    EXPECT_EQ(dos::console_read(), 'a');
}

// Standard input (no source set, no script): a byte typed ahead is waiting,
// the end of input is not, and reads then give -1. Run in a child process
// whose standard input is a pipe.
TEST(ConsoleStdin, WaitingSeesBytesButNotTheEndOfInput) {
    // The child replaces its own standard input, so the test runner keeps its own. Each failing
    // step leaves with its own code from 10 to 17, which tells where it stopped. The first check
    // meets an empty pipe whose write end is open and must answer no. The write end is closed
    // before the reads, as the last one would otherwise block instead of giving -1.
    EXPECT_EXIT(
        {
            int fds[2];
            if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) < 0) std::_Exit(10);
            dos::set_key_source(nullptr);
            dos::clear_script();
            if (dos::console_input_waiting()) std::_Exit(11);
            if (write(fds[1], "q\xE1", 2) != 2) std::_Exit(12);
            close(fds[1]);
            if (!dos::console_input_waiting()) std::_Exit(13);
            if (dos::console_read() != 'q') std::_Exit(14);
            if (dos::console_read() != 0xE1) std::_Exit(15);
            if (dos::console_input_waiting()) std::_Exit(16);
            if (dos::console_read() != -1) std::_Exit(17);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
