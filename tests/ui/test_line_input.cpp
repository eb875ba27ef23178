// The line input and the number input: the keys that end them, what they
// take and what they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video.h"
#include "ui/line_input.h"
#include "ui/terminal_profile.h"
#include "ui_fixture.h"

namespace {

using qd::ui::LeadingZero;
using qd::ui::NumberEnd;

const std::string kF8("\0\x42", 2), kF10("\0\x44", 2);   // key codes 208 and 210

// Runs both inputs under the built-in profile, which turns the NUL-led strings into codes 208 and
// 210.
class LineInputTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        use_profile(qd::ui::built_in_profile());
    }
    // The console gets a bare pointer, so the source has to live on in the member after this
    // returns. The assignment destroys the previous source, so no key may be read before the new
    // one is set.
    void type(std::vector<std::string> presses) {
        keys = std::make_unique<uitest::CountingKeys>(std::move(presses));
        dos::set_key_source(keys.get());
    }
    static std::string shown(int row, int column, size_t width) {
        return dos::video_row_text(row).substr(column, width);
    }
    std::unique_ptr<uitest::CountingKeys> keys;
};

// Makes one press of each byte. That would tear a NUL-led key in two, so cases with kF8 or kF10
// list their presses themselves.
std::vector<std::string> presses_of(const std::string& bytes) {
    std::vector<std::string> p;
    for (char c : bytes) p.emplace_back(1, c);
    return p;
}

TEST_F(LineInputTest, NumberInput) {
    // The two zero rules differ on a leading 0. With kStandsAlone the 0 is the whole number and
    // the 8 and 0 after it are ignored, giving 0. With kNotTaken leading zeros vanish, so 0, 0, 8,
    // 0 gives 80.
    const struct {
        const char* name;
        // The key that opened the input. It is handed over as if already read, so first '1' and
        // the presses 2 and 3 make 123.
        char first;
        std::vector<std::string> keys;
        LeadingZero zero;
        NumberEnd end;
        // Needed beside value, because a typed 0 and an empty field both give the value 0.
        bool has_digits;
        unsigned value;
        std::string shown;   // the field (digits and the blanks after them) before the last key
    } cases[] = {
        {"digits, then Enter", '1', presses_of("23\r"), LeadingZero::kStandsAlone, NumberEnd::kEnter, true, 123,
         "123 "},
        {"a fourth digit is not taken", '1', presses_of("234\r"), LeadingZero::kStandsAlone, NumberEnd::kEnter, true,
         123, "123 "},
        {"backspace removes the last digit", '1', presses_of("2\b3\r"), LeadingZero::kStandsAlone,
         NumberEnd::kEnter, true, 13, "13  "},
        {"backspace down to nothing", '1', presses_of("\b\r"), LeadingZero::kStandsAlone, NumberEnd::kEnter, false,
         0, "    "},
        {"other keys are ignored", '4', presses_of("x2\r"), LeadingZero::kStandsAlone, NumberEnd::kEnter, true, 42,
         "42  "},
        {"a first 0 stands alone", '0', presses_of("80\r"), LeadingZero::kStandsAlone, NumberEnd::kEnter, true, 0,
         "0   "},
        {"leading zeros are not taken", '0', presses_of("080\r"), LeadingZero::kNotTaken, NumberEnd::kEnter, true,
         80, "80  "},
        {"zeros not taken count no digit", '0', presses_of("00255\r"), LeadingZero::kNotTaken, NumberEnd::kEnter,
         true, 255, "255 "},
        {"zeros alone are no number", '0', presses_of("0\r"), LeadingZero::kNotTaken, NumberEnd::kEnter, false, 0,
         "    "},
        {"a 0 after a digit is taken", '1', presses_of("00\r"), LeadingZero::kNotTaken, NumberEnd::kEnter, true, 100,
         "100 "},
        {"A ends and accepts", '4', presses_of("2A"), LeadingZero::kStandsAlone, NumberEnd::kAccept, true, 42,
         "42  "},
        {"a ends and accepts", '4', presses_of("a"), LeadingZero::kStandsAlone, NumberEnd::kAccept, true, 4, "4   "},
        {"208 ends and accepts", '4', {"2", kF8}, LeadingZero::kStandsAlone, NumberEnd::kAccept, true, 42, "42  "},
        {"Esc drops the number", '4', presses_of("2\x1b"), LeadingZero::kStandsAlone, NumberEnd::kLeave, false, 0,
         "42  "},
        {"E drops the number", '4', presses_of("E"), LeadingZero::kStandsAlone, NumberEnd::kLeave, false, 0, "4   "},
        {"210 drops the number", '4', {kF10}, LeadingZero::kStandsAlone, NumberEnd::kLeave, false, 0, "4   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blanks row 11, so that digits of an earlier case can't pass for this one's.
        qd::ui::clear_rows(*ui, 0, 11, 11);
        type(c.keys);
        // Three digits at most; the fourth cell checked below lies just behind the longest number.
        qd::ui::NumberResult r = qd::ui::number_input(*ui, 11, 28, static_cast<uint8_t>(c.first), 3, c.zero);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.has_digits, c.has_digits);
        EXPECT_EQ(r.value, c.value);
        // Read after the input has returned, so the ending key must leave the field as it was.
        // Even when Esc drops the number, 42 is still on the screen.
        EXPECT_EQ(shown(11, 28, 4), c.shown);
    }
}

TEST_F(LineInputTest, LineInput) {
    // Five characters over the limit of 80; the surplus is dropped and Enter still ends the line.
    const std::string long_line(85, 'x');
    // The literal with \x15 is split before its b, because b is a hex digit and would otherwise
    // become part of the escape.
    const struct {
        const char* name;
        std::vector<std::string> keys;
        // False for a cancelled input and for the end of the keys. The text typed so far is handed
        // back in both cases, so a caller must test this and not whether text is empty.
        bool ended_by_enter;
        std::string text;
    } cases[] = {
        {"Enter ends", presses_of("abc\r"), true, "abc"},
        {"backspace removes the last character", presses_of("ab\bc\r"), true, "ac"},
        {"backspace on nothing", presses_of("\ba\r"), true, "a"},
        {"keys that show nothing are not taken", presses_of("a\x01\x15" "b\r"), true, "ab"},
        {"characters of the upper half are taken", presses_of("\x81\x94\r"), true, "\x81\x94"},
        {"at most 80 characters", presses_of(long_line + "\r"), true, std::string(80, 'x')},
        {"Esc cancels", presses_of("ab\x1b"), false, "ab"},
        {"Ctrl-E cancels", presses_of("ab\x05"), false, "ab"},
        {"210 cancels", {"a", kF10}, false, "a"},
        {"the end of the keys cancels", presses_of("ab"), false, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qd::ui::clear_rows(*ui, 0, 6, 7);
        // Clears pending bytes and the end-of-input state that an earlier case may have left in
        // the reader.
        ui->keys = qd::ui::KeyReader{};
        type(c.keys);
        // The old content must be gone in each result: the input starts from nothing and doesn't
        // append.
        std::string text = "old";
        EXPECT_EQ(qd::ui::read_input_line(*ui, 6, 0, "Name: ", text), c.ended_by_enter);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(LineInputTest, LineInputRunsOnIntoTheNextRow) {
    // The prompt fills columns 10 to 69, which leaves ten cells in row 6. Twenty letters fill
    // these and the first ten cells of row 7, and the backspace then blanks column 9 of row 7.
    type(presses_of(std::string(20, 'y') + "\b\r"));
    std::string text;
    EXPECT_TRUE(qd::ui::read_input_line(*ui, 6, 10, std::string(60, 'p'), text));
    EXPECT_EQ(text, std::string(19, 'y'));
    EXPECT_EQ(shown(6, 70, 10), std::string(10, 'y'));
    EXPECT_EQ(shown(7, 0, 10), std::string(9, 'y') + " ");
}

}  // namespace
