// The installation kit as built: every file read back the way the programs
// read it, and the build tool's refusals on sources of the tests' own making.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/kit_text.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qdtest::read_file;
using qdtest::TempDir;
using qdtest::write_file;

// Checks the built kit files by reading them with small models of the programs' own readers, and
// checks the build tool by running it as a separate process. Text files go through index_lines and
// get_line and are compared with their sources under data_dir; terminal profiles go through
// parse_profile_bytes, whose key lines then feed translate. The tool tests write a source into a
// temporary directory and look at the exit status and the output file. Both paths are fixed at
// compile time, and the kit must be built before the tests run.
const fs::path kit_dir = QD_KIT_DIR;
const fs::path data_dir = QD_DATA_DIR;

// The screen text reader's view of a file: the loader adds CR and Ctrl-Z,
// CR, LF, CR LF and LF CR end a line, the text ends at a Ctrl-Z.
std::vector<std::string> index_lines(std::string text) {
    // The added pair is a sentinel: the scan below needs no bounds check, and there is a byte to
    // look at after each line end. A file that ends in CR LF gains one empty line from it: "a\r\n"
    // becomes "a\r\n\r\x1A" and yields "a" and "".
    text += "\r\x1A";
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t start = pos;
        while (text[pos] != '\r' && text[pos] != '\n' && text[pos] != '\x1A') ++pos;
        lines.push_back(text.substr(start, pos - start));
        char end = text[pos];
        if (end == '\x1A') break;
        ++pos;
        // Only the opposite byte is taken as the second half of a line end, so CR CR ends two
        // lines while LF CR ends one.
        if (text[pos] == (end == '\r' ? '\n' : '\r')) ++pos;
        // A Ctrl-Z straight after a line end finishes the text without adding another empty line.
        if (text[pos] == '\x1A') break;
    }
    return lines;
}

// Line n fetched with width 0: tabs expanded, trailing blanks dropped, 90 kept;
// a line beyond the text is the missing-line marker.
std::string get_line(const std::vector<std::string>& lines, size_t n) {
    if (n < 1 || n > lines.size()) return "?***********?";
    std::string out;
    for (char c : lines[n - 1]) {
        if (c == '\t') {
            // The loop adds at least one blank, so a tab at column 8 goes on to 16. "ab\tcdef"
            // becomes 2 + 6 + 4 = 12 columns.
            do out += ' '; while (out.size() % 8 != 0);
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.substr(0, 90);
}

// CR LF after every line, no other control byte, no Ctrl-Z.
void expect_crlf_text(const std::string& bytes, const std::string& name) {
    // Stops this helper before size() - 2 can wrap around on a shorter file. It leaves only the
    // helper; the calling test goes on.
    ASSERT_GE(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Letters such as 0x84 are negative where char is signed, so the byte is made unsigned
        // before it is tested and printed.
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b == '\r') EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << name << " byte " << i;
        else if (b == '\n') EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " byte " << i;
        else EXPECT_TRUE(kit::is_text_byte(b)) << name << " byte " << i << " = " << int(b);
    }
}

kit::NumberedList read_source(const std::string& name) {
    kit::Problems problems;
    kit::NumberedList list = kit::parse_numbered(read_file(data_dir / name), problems);
    EXPECT_TRUE(problems.empty()) << kit::describe(problems, name);
    return list;
}

TEST(CodePage, GermanLettersHaveTheirBytes) {
    struct Case { const char* utf8; const char* cp437; } cases[] = {
        {"ä", "\x84"}, {"ö", "\x94"}, {"ü", "\x81"}, {"Ä", "\x8E"},
        {"Ö", "\x99"}, {"Ü", "\x9A"}, {"ß", "\xE1"}, {"é", "\x82"}, {"\u00A0", "\xFF"},
    };
    for (const Case& c : cases) {
        std::string out, why;
        ASSERT_TRUE(kit::utf8_to_cp437(c.utf8, out, why)) << c.utf8;
        EXPECT_EQ(out, c.cp437) << c.utf8;
        // The way back must give the same UTF-8, so no two letters of the table may share a byte.
        EXPECT_EQ(kit::cp437_to_utf8(out), c.utf8);
    }
    // The last two are not missing letters: one is a control byte, the other a UTF-8 lead byte
    // with nothing after it.
    for (const char* outside : {"\u20AC", "\u2014", "\u201E", "\x01", "\xC3"}) {
        std::string out, why;
        EXPECT_FALSE(kit::utf8_to_cp437(outside, out, why)) << outside;
    }
}

TEST(ScreenTexts, EveryListedLineIsAtItsNumberWithinItsWidth) {
    std::string bytes = read_file(kit_dir / "qd5.qdx");
    expect_crlf_text(bytes, "qd5.qdx");
    std::vector<std::string> lines = index_lines(bytes);
    // The count includes the empty line that index_lines adds after the final CR LF, so 511 real
    // lines are the most that pass. The tool tests below use the same 511 as their last line.
    ASSERT_LE(lines.size(), 512u) << "a screen text table holds 512 lines";

    kit::NumberedList source = read_source("qd5.txt");
    // Without this a source that parsed to almost nothing would let the loop below pass with
    // hardly a check.
    ASSERT_GT(source.lines.size(), 100u);
    std::map<int, const kit::NumberedLine*> listed;
    for (const kit::NumberedLine& l : source.lines) {
        listed[l.number] = &l;
        std::string shown = get_line(lines, l.number);
        EXPECT_NE(shown, "?***********?") << "line " << l.number;
        EXPECT_FALSE(shown.empty()) << "line " << l.number;
        EXPECT_LE(shown.size(), static_cast<size_t>(l.width)) << "line " << l.number;
        // Byte for byte the source text, up to the blanks a fetch drops.
        std::string expected = l.text;
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(shown, expected) << "line " << l.number;
    }
    for (size_t n = 1; n <= lines.size(); ++n) {
        if (!listed.count(static_cast<int>(n))) {
            EXPECT_EQ(get_line(lines, n), "") << "unlisted line " << n;
        }
    }
    // The install-mode prompt's line lies beyond any table.
    EXPECT_EQ(get_line(lines, 523), "?***********?");
}

TEST(ScreenTexts, StandardMessagesKeepTheirDefaults) {
    std::vector<std::string> lines = index_lines(read_file(kit_dir / "qd5.qdx"));
    struct Case { int line; const char* text; } cases[] = {
        {149, "Indexliste ist defekt. "},      {151, "Nicht genug Speicher frei: "},
        {152, "Indexliste nicht zu finden. "}, {153, "Datei nicht zu finden oder defekt. "},
        {154, "Abspeichern nicht m\x94glich. "}, {156, "Hilfe nicht m\x94glich. "},
        {157, " K verf\x81gbar "},             {158, " K gebraucht "},
    };
    // Compares the raw lines, not get_line, because the trailing blank of a message such as "Nicht
    // genug Speicher frei: " is part of its text and a fetch would drop it.
    for (const Case& c : cases) EXPECT_EQ(lines.at(c.line - 1), c.text) << "line " << c.line;
    for (int n = 149; n <= 164; ++n) EXPECT_FALSE(get_line(lines, n).empty()) << "line " << n;
}

TEST(ScreenTexts, FormatLinesHoldTheirDirectiveOnce) {
    std::vector<std::string> lines = index_lines(read_file(kit_dir / "qd5.qdx"));
    struct Case { int line; const char* directive; } cases[] = {
        {255, "%2d"}, {271, "%3dK"}, {272, "%2d"}, {296, "%3d"}};
    for (const Case& c : cases) {
        const std::string& l = lines.at(c.line - 1);
        // Three checks together allow one percent sign only: the directive is there, no percent
        // follows it, and the first percent of the line is the directive's own.
        size_t at = l.find(c.directive);
        ASSERT_NE(at, std::string::npos) << "line " << c.line;
        EXPECT_EQ(l.find('%', at + 1), std::string::npos) << "line " << c.line;
        EXPECT_EQ(l.find('%'), at) << "line " << c.line;
    }
}

// ---- The build tool refuses what the utility would show wrongly ----------------

int run_tool(const std::string& args) {
    // The arguments reach the shell unquoted, so paths passed in must not contain blanks or shell
    // characters.
    std::string cmd = std::string(QD_KIT_GEN) + " " + args + " 2>/dev/null";
    int rc = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code. Anything but a normal exit becomes -1,
    // and a tool the shell cannot find gives 127, so neither is mistaken for the refusal code 1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(BuildTool, RefusesAndWritesNothing) {
    // Source lines read number|width|text. "Grüße" is 7 bytes of UTF-8 but 5 columns, one too many
    // for 4. In the joint case the two texts have 15 and 59 characters: each fits its 75, but
    // together they make 74 against the joint limit of 60.
    struct Case { const char* what; const char* source; int max_line; } cases[] = {
        {"too wide", "1|10|Elf Zeichen\n", 511},
        {"umlaut counts once, still too wide", "1|4|Grüße\n", 511},
        {"outside the code page", "1|80|Preis in \u20AC\n", 511},
        {"dash outside the code page", "1|80|a \u2014 b\n", 511},
        {"beyond the last line", "512|80|zu weit\n", 511},
        {"listed twice", "2|80|a\n2|80|b\n", 511},
        {"empty text", "3|80|   \n", 511},
        {"joint limit", "89|75|Im Index stehen\n90|75| Dateien im Verzeichnis der Indexliste, "
                        "die gefunden werden\n#joint 60 89 90\n", 511},
        {"format missing", "255|80|Nummer\n#format 255 %2d\n", 511},
        {"stray percent", "5|80|100 % sicher\n", 511},
        {"tab widens the line", "1|10|ab\tcdef\n", 511},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory, so an output file left by one case cannot spoil the
        // check of the next.
        TempDir dir;
        write_file(dir.path() / "in.txt", c.source);
        fs::path out = dir.path() / "out.qdx";
        EXPECT_EQ(run_tool("numbered " + (dir.path() / "in.txt").string() + " " + out.string() + " " +
                           std::to_string(c.max_line)), 1) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST(BuildTool, KeepsAClosedTrailingBlankAndLeavesGapsEmpty) {
    TempDir dir;
    write_file(dir.path() / "in.txt", "# comment\n3|8|Fünf. |\n1|80|Eins\n");
    fs::path out = dir.path() / "out.qdx";
    ASSERT_EQ(run_tool("numbered " + (dir.path() / "in.txt").string() + " " + out.string() + " 511"), 0);
    EXPECT_EQ(read_file(out), "Eins\r\n\r\nF\x81nf. \r\n");
}

// ---- Terminal profiles -------------------------------------------------------

struct Profile {
    std::vector<std::string> key_lines;   // lines 1-21 as the key reader sees them
    // Counted from 0 here, so strings[1] is control string 2.
    std::vector<std::string> strings;     // control strings 1-10
    std::string reset, init;
    std::string params;
    char delimiter = 0;
};

// Reads a profile the way the utility does: 805 bytes at most, 20 CRs, the
// separator, 10 CRs for the control strings, the delimited fields from the end.
::testing::AssertionResult parse_profile_bytes(const std::string& file, Profile& p) {
    std::string bytes = file.substr(0, kit::profile_bytes_read);
    size_t pos = 0;
    for (int k = 0; k < 21; ++k) {
        size_t cr = bytes.find('\r', pos);
        if (cr == std::string::npos) return ::testing::AssertionFailure() << "key line " << k + 1 << " has no CR";
        p.key_lines.push_back(bytes.substr(pos, cr - pos));
        pos = cr + 1;
    }
    size_t start = 0;
    // Each find succeeds because the loop above has already seen 21 CRs. Otherwise npos + 1 would
    // be 0 and the count would start over.
    for (int k = 0; k < 20; ++k) start = bytes.find('\r', start) + 1;
    start += 1;   // the separator byte
    size_t end = start;
    for (int k = 0; k < 10; ++k) {
        end = bytes.find('\r', end);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "fewer than 30 lines";
        ++end;
    }
    // At least one byte must follow the last CR, or that CR itself would be taken for the
    // delimiter below.
    if (end >= bytes.size()) return ::testing::AssertionFailure() << "nothing after line 30";
    std::vector<std::string> table = index_lines(bytes.substr(start, end - start) + '\x1A');
    // Cuts at 15 bytes, the same limit at which the build tool refuses a string.
    for (size_t k = 1; k <= 10; ++k) p.strings.push_back(get_line(table, k).substr(0, 15));

    // The last byte read names the delimiter, so a file longer than the read limit would have the
    // wrong byte taken for it.
    p.delimiter = bytes.back();
    std::vector<size_t> d;
    for (size_t i = bytes.size(); i-- > 0 && d.size() < 4;)
        if (bytes[i] == p.delimiter) d.push_back(i);
    if (d.size() < 4) return ::testing::AssertionFailure() << "fewer than four delimiters";
    // Six bytes between two delimiters put them 7 apart: in a file of 805 bytes d[0] is 804 and
    // d[1] must be 797. A parameter equal to the delimiter would split the field and fail here.
    if (d[0] - d[1] != 7) return ::testing::AssertionFailure() << "not six parameter bytes";
    p.params = bytes.substr(d[1] + 1, 6);
    p.init = bytes.substr(d[2] + 1, d[1] - d[2] - 1);
    p.reset = bytes.substr(d[3] + 1, d[2] - d[3] - 1);
    return ::testing::AssertionSuccess();
}

// The key reader's translation of one burst of bytes.
int translate(const Profile& p, const std::string& burst, size_t& used) {
    static const int codes[20] = {201, 202, 203, 204, 205, 206, 207, 208, 209, 210,
                                  211, 213, 212, 214, 21, 25, 22, 24, 215, 216};
    for (size_t k = 0; k < 21; ++k) {
        const std::string& line = p.key_lines[k];
        // The first line that is a prefix of the burst wins, so order matters and an empty line
        // would match everything. Bytes after the match stay unused for the next call.
        if (burst.size() >= line.size() && burst.compare(0, line.size(), line) == 0) {
            used = line.size();
            return k < 20 ? codes[k] : static_cast<uint8_t>(burst[0]);
        }
    }
    // An unknown burst is swallowed whole with code 0, so its tail is not read as separate keys.
    used = burst.size();
    return 0;
}

TEST(TerminalProfile, BothKeepTheByteRules) {
    for (const char* name : {"qd6-pc.qdx", "qd6-vt100.qdx"}) {
        SCOPED_TRACE(name);
        std::string bytes = read_file(kit_dir / name);
        EXPECT_EQ(bytes.size(), static_cast<size_t>(kit::profile_bytes_read));
        Profile p;
        ASSERT_TRUE(parse_profile_bytes(bytes, p));
        for (size_t k = 0; k < 21; ++k) {
            EXPECT_FALSE(p.key_lines[k].empty()) << "line " << k + 1;
            // A CR LF would put the LF in front of the next definition.
            if (k > 0 && k < 20) {
                EXPECT_NE(p.key_lines[k][0], '\n') << "line " << k + 1;
            }
            for (size_t j = 0; j < k && k < 20; ++j)
                EXPECT_NE(p.key_lines[k].rfind(p.key_lines[j], 0), 0u) << "line " << j + 1 << " hides " << k + 1;
        }
        for (char c : p.reset + p.init + p.params) EXPECT_NE(c, p.delimiter);
        EXPECT_EQ(static_cast<uint8_t>(p.params[2]), 25) << "rows cleared";
    }
}

TEST(TerminalProfile, PcDisplayReadsScanCodes) {
    Profile p;
    ASSERT_TRUE(parse_profile_bytes(read_file(kit_dir / "qd6-pc.qdx"), p));
    EXPECT_EQ(p.params[0], 0) << "direct video";
    // The length is given because the bursts begin with a zero byte, which would end an ordinary C
    // string at once.
    struct Case { std::string burst; int code; } cases[] = {
        {std::string("\0;", 2), 201}, {std::string("\0D", 2), 210}, {std::string("\0H", 2), 21},
        {std::string("\0P", 2), 25},  {std::string("\0I", 2), 212}, {std::string("\0Q", 2), 214},
        {std::string("\0S", 2), 216}, {std::string("\0O", 2), 213}, {std::string("\0\x85", 2), 0},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(translate(p, c.burst, used), c.code) << int(c.burst[1]);
        EXPECT_EQ(used, c.burst.size());
    }
}

TEST(TerminalProfile, Vt100SpeaksAnsi) {
    Profile p;
    ASSERT_TRUE(parse_profile_bytes(read_file(kit_dir / "qd6-vt100.qdx"), p));
    EXPECT_NE(p.params[0], 0) << "terminal mode";
    EXPECT_EQ(p.params[1], 0) << "row first";
    // These three strings surround the two numbers of the ANSI cursor sequence: row 5, column 10
    // is sent as ESC [ 5 ; 10 H, which is why the row must come first.
    EXPECT_EQ(p.strings[1], "\x1B[");
    EXPECT_EQ(p.strings[2], ";");
    EXPECT_EQ(p.strings[3], "H");
    EXPECT_EQ(p.strings[8], "\x1B[K");
    EXPECT_FALSE(p.strings[4].empty());
    EXPECT_FALSE(p.strings[5].empty());
    EXPECT_NE(p.strings[4], p.strings[5]);
    EXPECT_FALSE(p.strings[9].empty());
    EXPECT_FALSE(p.reset.empty());
    EXPECT_FALSE(p.init.empty());
    struct Case { std::string burst; int code; size_t used; } cases[] = {
        {"\x1BOP", 201, 3},    {"\x1B[21~", 210, 5}, {"\x1B[20~", 209, 5}, {"\x1B[A", 21, 3},
        {"\x1B[B", 25, 3},     {"\x1B[D", 22, 3},    {"\x1B[C", 24, 3},    {"\x1B[5~", 212, 4},
        {"\x1B[6~", 214, 4},   {"\x1B[H", 211, 3},   {"\x1B[F", 213, 3},   {"\x1B[3~", 216, 4},
        {"\x1B[A\x1B[B", 21, 3},   // two keys in one burst: the first, the rest stays
        {"\x1B", 27, 1},           // the Esc key alone
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(translate(p, c.burst, used), c.code) << kit::cp437_to_utf8(c.burst.substr(1));
        EXPECT_EQ(used, c.used);
    }
}

TEST(TerminalProfile, BuildToolRefusesBrokenDescriptions) {
    std::string keys;
    // Gives \e[11~ to \e[30~, all of one length, so no key can hide another.
    for (int k = 1; k <= 20; ++k) keys += "key " + std::to_string(k) + " \\e[" + std::to_string(k + 10) + "~\n";
    const std::string rest = "separator \\n\nparams 1 0 25 0 0 0\ndelimiter ~\nlength 805\n";
    struct Case { const char* what; std::string source; } cases[] = {
        {"a key missing", keys.substr(0, keys.rfind("key 20")) + rest},
        {"an empty key", keys + "key 20 \"\"\n" + rest},
        {"a key hidden by an earlier one", "key 1 \\e[1\n" + keys.substr(keys.find('\n') + 1) + rest},
        {"a CR separator", keys + "separator \\r\nparams 1 0 25 0 0 0\ndelimiter ~\n"},
        {"a string over 15", keys + rest + "string 2 0123456789abcdef\n"},
        {"the delimiter in a field", keys + rest + "init \\e[~\n"},
        {"more than 805 bytes", keys + "separator \\n\nparams 1 0 25 0 0 0\ndelimiter ~\nlength 806\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.path() / "p.txt", c.source);
        fs::path out = dir.path() / "qd6.qdx";
        EXPECT_EQ(run_tool("profile " + (dir.path() / "p.txt").string() + " " + out.string()), 1) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    TempDir dir;
    write_file(dir.path() / "p.txt", keys + rest);
    // The unspoiled description must pass, or the refusals above would prove nothing. Its keys end
    // in the delimiter ~ as well, which is allowed because the fields are searched from the end.
    ASSERT_EQ(run_tool("profile " + (dir.path() / "p.txt").string() + " " + (dir.path() / "qd6.qdx").string()), 0);
    EXPECT_EQ(read_file(dir.path() / "qd6.qdx").size(), 805u);
}

// ---- Help pages, the format list, the word-list messages --------------------------

TEST(HelpPages, EveryTopicIsThereInCodePage437) {
    for (int topic : {4, 7, 8, 9, 16, 17, 18, 19, 20, 21, 22, 24, 25}) {
        std::string name = "qdh" + std::to_string(topic);
        SCOPED_TRACE(name);
        std::string bytes = read_file(kit_dir / (name + ".qdx"));
        ASSERT_FALSE(bytes.empty());
        expect_crlf_text(bytes, name);
        EXPECT_LT(bytes.size(), 32000u) << "the viewer takes at most 32000 bytes";
        std::vector<std::string> lines = index_lines(bytes);
        EXPECT_GE(lines.size(), 8u);
        // get_line cuts at 90, which is above 80, so a line that is too long still shows here.
        for (size_t n = 1; n <= lines.size(); ++n) EXPECT_LE(get_line(lines, n).size(), 80u) << "line " << n;
        // The page is its source, letter for letter.
        std::string source = read_file(data_dir / "help" / (name + ".txt"));
        std::string back = kit::cp437_to_utf8(bytes);
        std::string unix_back;
        // Only the CRs are taken out, so the source must use plain LF and end with one.
        for (char c : back) {
            if (c != '\r') unix_back += c;
        }
        EXPECT_EQ(unix_back, source);
    }
}

TEST(FormatList, NamesFitTheirColumn) {
    // Read as a text file, one name a line.
    std::string bytes = read_file(kit_dir / "qd9.qdx");
    expect_crlf_text(bytes, "qd9.qdx");
    std::vector<std::string> names;
    // Text after the last CR LF would not be collected, but the check above has already ruled it
    // out.
    for (size_t pos = 0, end; (end = bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        names.push_back(bytes.substr(pos, end - pos));
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 36u) << name;
    }
}

TEST(WordListMessages, UsedLinesHaveTextTheOthersAreEmpty) {
    std::string bytes = read_file(kit_dir / "qd15.qdx");
    expect_crlf_text(bytes, "qd15.qdx");
    std::vector<std::string> lines = index_lines(bytes);
    ASSERT_GE(lines.size(), 98u);
    const std::vector<int> used = {79, 81, 82, 83, 91, 97, 98};
    for (int n = 1; n <= 98; ++n) {
        bool is_used = std::find(used.begin(), used.end(), n) != used.end();
        // Tests the raw line, so one made only of blanks counts as text and fails where an empty
        // line is expected.
        EXPECT_EQ(lines[n - 1].empty(), !is_used) << "line " << n;
        EXPECT_LE(lines[n - 1].size(), 254u);
        for (char c : lines[n - 1]) EXPECT_LT(static_cast<uint8_t>(c), 128) << "English: ASCII only, line " << n;
    }
    // Progress and total lines are built around these; their blanks matter.
    EXPECT_EQ(lines[81 - 1].front(), ' ');
    EXPECT_EQ(lines[81 - 1].back(), ' ');
    EXPECT_EQ(lines[82 - 1].front(), ' ');
    EXPECT_EQ(lines[97 - 1].front(), ' ');
}

}  // namespace
