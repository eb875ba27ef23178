/*
 * Checks the table that splits a block of text into numbered lines and hands them out by number.
 * scan_text records the lines and sets the current line to 1; fetch_line and fetch_line_as_stored
 * then expand tabs, cut to the limit and move the current line, or give a fixed marker for a line
 * the text lacks. The plain tests work on a TextTable of their own, while those on UiTest go
 * through get_line and the loader of qd5.qdx, which use the tables in the user interface state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/file_layer.h"
#include "ui_fixture.h"

namespace {

using uitest::UiTest;

// Lines are numbered from 1. Width 0 drops trailing blanks, so a comparison through this helper
// cannot see them.
std::vector<std::string> lines_of(qd::ui::TextTable& t) {
    std::vector<std::string> out;
    for (int i = 1; i <= t.line_count; i++) out.push_back(qd::ui::fetch_line(t, i, false, 0));
    return out;
}

struct IndexCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// A CR and LF in either order end one line, the same byte twice ends two: A CR LF LF CR B gives A,
// an empty line and B. Ctrl-Z, or the last byte when there is none, ends the text; a line end
// right before it starts no further line, yet a text with no bytes counts as one empty line.
TEST(TextTableIndex, EveryLineEndFormEndsOneLine) {
    const IndexCase cases[] = {
        {"crlf", "A\r\n\x1a", {"A"}},
        {"crlf twice", "A\r\n\r\n\x1a", {"A", ""}},
        {"lfcr", "A\n\rB\x1a", {"A", "B"}},
        {"cr alone", "A\rB\x1a", {"A", "B"}},
        {"lf alone", "A\nB\x1a", {"A", "B"}},
        {"cr cr", "A\r\rB\x1a", {"A", "", "B"}},
        {"lf lf", "A\n\nB\x1a", {"A", "", "B"}},
        {"crlf then lfcr", "A\r\n\n\rB\x1a", {"A", "", "B"}},
        {"only ctrl-z", "\x1a", {""}},
        {"no bytes at all", "", {""}},
        {"no final line end", "A\r\nB\x1a", {"A", "B"}},
        {"text after ctrl-z ignored", "A\x1a\r\nB\r\n", {"A"}},
        {"no ctrl-z: ends at the last byte", "A\r\nB", {"A", "B"}},
    };
    for (const IndexCase& c : cases) {
        qd::ui::TextTable t;
        auto bytes = reinterpret_cast<const uint8_t*>(c.text.data());
        EXPECT_EQ(qd::ui::scan_text(t, bytes, static_cast<uint32_t>(c.text.size())), qd::ui::IndexResult::kOk) << c.name;
        // Checked before lines_of, whose fetches move the current line.
        EXPECT_EQ(t.current_line, 1) << c.name;
        EXPECT_EQ(lines_of(t), c.lines) << c.name;
    }
}

TEST(TextTableIndex, FiveHundredTwelveLinesFitAndOneMoreDoesNot) {
    std::string text;
    for (int i = 1; i <= 512; i++) text += "L" + std::to_string(i) + "\r\n";
    qd::ui::TextTable t;
    std::string ok = text + "\x1a";
    EXPECT_EQ(qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(ok.data()), ok.size()), qd::ui::IndexResult::kOk);
    EXPECT_EQ(t.line_count, 512);
    EXPECT_EQ(qd::ui::fetch_line(t, 512, false, 0), "L512");
    std::string over = text + "L513\x1a";
    EXPECT_EQ(qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(over.data()), over.size()),
              qd::ui::IndexResult::kTooManyLines);
}

// With fit_to_blank set, width is ignored and the result ends in one blank if there is room;
// otherwise width 0 trims and a positive width pads or cuts, up to 90 characters.
struct FetchCase {
    const char* name;
    std::string line;
    bool fit_to_blank;
    int width;
    std::string expected;
};

TEST(TextTableFetch, TabsAndFittingModes) {
    // 89 characters leave room for one more before the limit of 90. Trailing blanks are judged on
    // the whole line, not on the cut one: with y behind the blanks the one at 90 stays, with
    // nothing behind it goes.
    const std::string x89(89, 'x');
    const FetchCase cases[] = {
        {"tab to the next multiple of 8", "ab\tc", false, 0, "ab      c"},
        {"tab at a multiple of 8 adds eight", "abcdefgh\tc", false, 0, "abcdefgh        c"},
        {"tab first", "\tc", false, 0, "        c"},
        {"width 0 drops trailing blanks", "abc   ", false, 0, "abc"},
        {"width 0 drops a trailing tab", "abc\t", false, 0, "abc"},
        {"fit to blank trims to one blank", "abc   ", true, 0, "abc "},
        {"fit to blank adds one blank", "abc", true, 0, "abc "},
        {"fit to blank ignores the width", "abc", true, 80, "abc "},
        {"fit to blank of an empty line", "", true, 0, " "},
        {"width pads", "abc", false, 8, "abc     "},
        {"width cuts", "abcdefgh", false, 3, "abc"},
        {"width 80 is 80", "title", false, 80, "title" + std::string(75, ' ')},
        {"longer than 90 is cut", std::string(100, 'y'), false, 0, std::string(90, 'y')},
        {"width above 90 gives 90", "abc", false, 120, "abc" + std::string(87, ' ')},
        {"tab expansion past 90 is cut", std::string(88, 'y') + "\tz", false, 0, std::string(88, 'y') + "  "},
        {"blank at 90 before more text stays", x89 + "   y", false, 0, x89 + " "},
        {"blanks at 90 with nothing after go", x89 + "    ", false, 0, x89},
        {"fit to blank of a long line", std::string(95, 'y'), true, 0, std::string(90, 'y')},
        {"fit to blank with blanks past 90", x89 + "      ", true, 0, x89 + " "},
    };
    for (const FetchCase& c : cases) {
        // The line under test stands between two others, so a wrong start or end would bring in
        // their characters.
        std::string text = "first\r\n" + c.line + "\r\nlast\x1a";
        qd::ui::TextTable t;
        qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(qd::ui::fetch_line(t, 2, c.fit_to_blank, c.width), c.expected) << c.name;
        EXPECT_EQ(t.current_line, 2) << c.name;
    }
}

// Tabs become blanks here too, abc and a tab giving 8 characters, and the cut at 90 applies; what
// differs is that no blank at the end is dropped or added.
TEST(TextTableFetch, AsStoredKeepsTrailingBlanks) {
    const std::string x89(89, 'x');
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"one trailing blank stays", "defekt. ", "defekt. "},
        {"several trailing blanks stay", "abc   ", "abc   "},
        {"a trailing tab becomes its blanks", "abc\t", "abc     "},
        {"a leading blank stays", " K frei ", " K frei "},
        {"no blank is added", "abc", "abc"},
        {"an empty line", "", ""},
        {"longer than 90 is cut", std::string(95, 'y'), std::string(90, 'y')},
        {"blanks past 90 are cut", x89 + "    ", x89 + " "},
    };
    for (const auto& c : cases) {
        std::string text = "first\r\n" + c.line + "\r\nlast\x1a";
        qd::ui::TextTable t;
        qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(qd::ui::fetch_line_as_stored(t, 2), c.expected) << c.name;
        EXPECT_EQ(t.current_line, 2) << c.name;
    }
    std::string text = "one\r\n\x1a";
    qd::ui::TextTable t;
    qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(qd::ui::fetch_line_as_stored(t, 2), "?***********?");
}

TEST(TextTableFetch, LineBeyondTheTextGivesTheMarkerAndKeepsTheCurrentLine) {
    std::string text = "one\r\ntwo\r\n\x1a";
    qd::ui::TextTable t;
    qd::ui::scan_text(t, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(qd::ui::fetch_line(t, 2, false, 0), "two");
    // One past the end, zero, negative, and a number above the 512 lines a table can hold; the
    // marker comes back unpadded in spite of width 80.
    for (int line : {3, 0, -1, 523}) {
        EXPECT_EQ(qd::ui::fetch_line(t, line, false, 80), "?***********?") << line;
        EXPECT_EQ(qd::ui::fetch_line(t, line, true, 0), "?***********?") << line;
        EXPECT_EQ(t.current_line, 2) << line;
    }
    qd::ui::TextTable never_loaded;
    EXPECT_EQ(qd::ui::fetch_line(never_loaded, 1, false, 0), "?***********?");
}

TEST_F(UiTest, TableNumberAboveFiveIsReportedAndGivesTheMarker) {
    // The report waits for Enter, so the keys have to be in place before the call.
    dos::script_keys("x\r");
    testing::internal::CaptureStdout();
    std::string got = qd::ui::get_line(*ui, 6, 1, false, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "?***********?");
    // The literal is split after \x81 because b is a hex digit and would join the escape.
    EXPECT_EQ(out, dos::cp437_to_utf8("Anwendungen \x81" "bertroffen. \n"));
    EXPECT_FALSE(dos::console_input_waiting());   // both keys read: it waited for Enter
}

TEST_F(UiTest, ScreenTextFileIsLoadedAsTableOne) {
    std::string content;
    for (int i = 1; i <= 200; i++) content += "Zeile " + std::to_string(i) + "\r\n";
    qdtest::write_file(root.path() / "idx" / "qd5.qdx", content);
    // Paragraphs are 16 bytes. One covers the remainder of the division and one more leaves room
    // for the CR and Ctrl-Z the loader adds.
    uint16_t paragraphs = static_cast<uint16_t>(content.size() / 16 + 2);
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(paragraphs, segment, largest), 0);
    ASSERT_EQ(qd::ui::load_screen_text_file(fs, *ui, "c:\\idx\\", segment), qd::kStatusOk);
    // The CR stored after the file's own final line end makes one more, empty line.
    EXPECT_EQ(ui->tables[1].line_count, 201);
    EXPECT_EQ(qd::ui::get_line(*ui, 1, 1, false, 0), "Zeile 1");
    EXPECT_EQ(qd::ui::get_line(*ui, 1, 200, true, 0), "Zeile 200 ");
    EXPECT_EQ(qd::ui::get_line(*ui, 1, 201, false, 0), "");
    EXPECT_EQ(qd::ui::get_line(*ui, 1, 202, false, 0), "?***********?");
    EXPECT_EQ(ui->screen_text_segment, segment);
    // The loader closed the file: it can be deleted.
    EXPECT_EQ(dos::delete_file("C:\\IDX\\QD5.QDX"), 0);
}

TEST_F(UiTest, ScreenTextFileWithoutFinalLineEndKeepsItsLastLine) {
    qdtest::write_file(root.path() / "qd5.qdx", "a\r\nb");
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(1, segment, largest), 0);
    ASSERT_EQ(qd::ui::load_screen_text_file(fs, *ui, "", segment), qd::kStatusOk);
    EXPECT_EQ(ui->tables[1].line_count, 2);
    EXPECT_EQ(qd::ui::get_line(*ui, 1, 2, false, 0), "b");
}

TEST_F(UiTest, LoadedTextIsWhatTheLoaderHoldsInMemory) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"no final line end", "a\r\nb"},
        {"final line end", "a\r\n"},
        {"a whole block", std::string(qd::ui::kLoadedTextMax, 'x')},
        {"one byte more than is loaded", std::string(qd::ui::kLoadedTextMax, 'y') + "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::write_file(root.path() / "qd5.qdx", c.file);
        uint16_t segment = 0, largest = 0;
        ASSERT_EQ(dos::allocate_memory(static_cast<uint16_t>(c.file.size() / 16 + 2), segment, largest), 0);
        ASSERT_EQ(qd::ui::load_screen_text_file(fs, *ui, "", segment), qd::kStatusOk);
        const qd::ui::TextTable& t = ui->tables[1];
        const std::string held(reinterpret_cast<const char*>(t.text), t.size);
        // loaded_text works from the file's bytes alone, so it has to agree with the loader on the
        // two added bytes and on the cut at kLoadedTextMax.
        const std::string loaded = qd::ui::loaded_text(c.file);
        EXPECT_EQ(held.size(), loaded.size());
        EXPECT_TRUE(held == loaded);
        // Even the empty file gives these two bytes, so the subtraction does not wrap.
        EXPECT_EQ(loaded.substr(loaded.size() - 2), "\r\x1a");
        EXPECT_EQ(dos::free_memory(segment), 0);
    }
}

TEST_F(UiTest, MissingScreenTextFileGivesTheFileLayerStatus) {
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(dos::allocate_memory(4, segment, largest), 0);
    qd::Status st = qd::ui::load_screen_text_file(fs, *ui, "c:\\none\\", segment);
    EXPECT_NE(st, qd::kStatusOk);
    EXPECT_EQ(ui->tables[1].line_count, 0);
}

// The report of a table with more than 512 lines ends the program: run in a
// process of its own.
struct LimitRun {
    // -1 when the helper could not be started or did not exit normally, as after a signal.
    int exit_code;
    std::string output;
};

LimitRun run_limit_helper(int lines, const std::string& input) {
    qdtest::TempDir dir;
    qdtest::write_file(dir.path() / "in", input);
    std::string cmd = qdtest::binary_path("tests/ui/ui_helper_line_limit") + " " + std::to_string(lines) +
                      " < " + (dir.path() / "in").string();
    LimitRun r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // The output is read to its end first: closing the pipe earlier could stop the helper while it
    // still writes and change the exit code.
    int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// 600 lines are reported as 513 too, since the count stops at the first line over the limit. The
// report's wait ends at Enter or, with an empty input, at the end of input; otherwise the helper
// would never finish.
TEST(TextTableLimit, MoreThan512LinesEndsTheProgramWithTheReport) {
    LimitRun at_end_of_input = run_limit_helper(513, "");
    EXPECT_EQ(at_end_of_input.exit_code, 1);
    EXPECT_EQ(at_end_of_input.output, "Programm Abbruch. 513 1\n");
    LimitRun after_enter = run_limit_helper(600, "ab\r");
    EXPECT_EQ(after_enter.exit_code, 1);
    EXPECT_EQ(after_enter.output, "Programm Abbruch. 513 1\n");
    LimitRun fits = run_limit_helper(512, "");
    EXPECT_EQ(fits.exit_code, 0);
    EXPECT_EQ(fits.output, "512 lines\n");
}

}  // namespace
