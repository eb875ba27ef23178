// What the keyboard makes of the bytes a host terminal sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decode.h"

namespace {

using dos::KeyboardMode;

// Takes the bytes by value because decode_keys() removes what it has decoded from the string it is
// given. The caller's text stays whole, and what remains undecoded is handed back through left.
std::vector<int> decode(std::string bytes, KeyboardMode mode, bool flush, std::string* left = nullptr) {
    std::vector<int> out;
    dos::decode_keys(bytes, mode, flush, out);
    if (left) *left = bytes;
    return out;
}

TEST(KeyDecode, PcModeGivesThePcKeyboardBytes) {
    // Keys without a character arrive as two values, 0 and then the scan code: "\x1bOP" is F1 and
    // gives 0, 0x3B. Text arrives as UTF-8 and leaves as one code page byte, so C3 A4 becomes
    // 0x84, and a character the code page lacks becomes '?'.
    struct Case {
        const char* name;
        std::string sent;
        std::vector<int> keys;
    } cases[] = {
        {"letters", "aZ;", {'a', 'Z', ';'}},
        {"enter tab backspace", "\r\t\x7f\x08", {13, 9, 8, 8}},
        {"control keys", "\x05\x15\x19", {5, 21, 25}},
        {"umlauts typed as UTF-8", "\xc3\xa4\xc3\x96\xc3\x9f", {0x84, 0x99, 0xE1}},
        {"box drawing", "\xe2\x95\x94", {0xC9}},
        {"character outside the code page", "\xe2\x82\xac", {'?'}},
        {"F1-F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
        {"F1 and F5 (CSI)", "\x1b[11~\x1b[15~", {0, 0x3B, 0, 0x3F}},
        {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {0, 0x40, 0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44}},
        {"F1 of the Linux console", "\x1b[[A\x1b[[E", {0, 0x3B, 0, 0x3F}},
        {"arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"arrows in application mode", "\x1bOA\x1bOD", {0, 0x48, 0, 0x4B}},
        {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F, 0, 0x47}},
        {"page keys ins del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53}},
        {"modified arrow counts as the arrow", "\x1b[1;5A", {0, 0x48}},
        {"unknown sequence dropped whole", "\x1b[99~x\x1b[200zy", {'x', 'y'}},
        {"Esc then a key", "\x1bx", {27, 'x'}},
        {"Ctrl-C is the break", "a\x03" "b", {'a', dos::kBreakMark, 'b'}},
    };
    for (const Case& c : cases) {
        std::string left;
        // Without flush, so each sequence has to be recognised as complete by itself, with nothing
        // held back for more input.
        EXPECT_EQ(decode(c.sent, KeyboardMode::kPc, false, &left), c.keys) << c.name;
        EXPECT_EQ(left, "") << c.name;
    }
}

TEST(KeyDecode, AKeyCutOffWaitsForItsRestOrCountsAsTyped) {
    // The same bytes are decoded twice. For "a\x1b[1" the 'a' comes out at once and "\x1b[1"
    // waits, since more bytes could still make it a key; with flush the waiting bytes count as
    // typed singly: 27, '[', '1'.
    struct Case {
        std::string sent;
        std::vector<int> now;        // without flush
        std::string left;
        std::vector<int> flushed;    // with flush
    } cases[] = {
        {"\x1b", {}, "\x1b", {27}},
        {"\x1b[", {}, "\x1b[", {27, '['}},
        {"a\x1b[1", {'a'}, "\x1b[1", {'a', 27, '[', '1'}},
        {"\x1bO", {}, "\x1bO", {27, 'O'}},
        {"\xc3", {}, "\xc3", {0xC3}},
    };
    for (const Case& c : cases) {
        std::string left;
        EXPECT_EQ(decode(c.sent, KeyboardMode::kPc, false, &left), c.now);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(decode(c.sent, KeyboardMode::kPc, true, &left), c.flushed);
        EXPECT_EQ(left, "");
    }
    // The rest arriving later completes the key.
    std::string pending = "\x1b[";
    std::vector<int> out;
    dos::decode_keys(pending, KeyboardMode::kPc, false, out);
    // The first call left "\x1b[" in pending and added nothing to out. With 'B' appended it is the
    // down arrow, 0 and 0x50.
    pending += "B";
    dos::decode_keys(pending, KeyboardMode::kPc, false, out);
    EXPECT_EQ(out, (std::vector<int>{0, 0x50}));
}

TEST(KeyDecode, TerminalModePassesBytesUnchangedApartFromTheUpperHalf) {
    // Escape sequences are not collected in this mode, so a lone Esc comes out at once even
    // without flush, and 0x7F is not turned into 8. UTF-8 is still translated, C3 BC to 0x81, and
    // Ctrl-C is still the break.
    struct Case {
        std::string sent;
        std::vector<int> keys;
    } cases[] = {
        {"\x1bOP", {27, 'O', 'P'}},
        {"\x1b[A\x1b[B", {27, '[', 'A', 27, '[', 'B'}},
        {"\x7f\r\n\x1b", {0x7F, 13, 10, 27}},
        {"\xc3\xbc", {0x81}},
        {"\x03", {dos::kBreakMark}},
    };
    for (const Case& c : cases) {
        std::string left;
        EXPECT_EQ(decode(c.sent, KeyboardMode::kTerminal, false, &left), c.keys);
        EXPECT_EQ(left, "");
    }
}

}  // namespace
