/*
 * Turns readable UTF-8 sources into code page 437 text and a binary terminal profile, gathering
 * complaints in the caller's Problems list instead of throwing. Numbered lists go from
 * parse_numbered through check_numbered to build_numbered, profiles from parse_profile to
 * build_profile, and plain text passes through build_plain in one step. Parsers report a bad line
 * and carry on, so one run can show several faults. build_profile returns nothing while the list
 * holds a problem, but build_numbered and build_plain return their text regardless, so the caller
 * has to look at the list before using it.
 */
#include "data/kit_text.h"

#include "platform/dos.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

namespace kit {

namespace {

constexpr char cr = 13, lf = 10, ctrl_z = 26;

// Decodes one UTF-8 character at `pos`; false on a broken sequence.
bool next_code_point(std::string_view s, size_t& pos, char32_t& cp) {
    // The cast matters where char is signed: a byte such as E2 would otherwise be negative and
    // pass for ASCII.
    auto b = static_cast<uint8_t>(s[pos]);
    int extra = 0;
    // The lead byte gives the number of continuation bytes and the top bits of the character. A
    // stray continuation byte (80-BF) or F8-FF fits no pattern and fails in the last branch.
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else return false;
    // Refuses a sequence cut off by the end of the text before the loop reads s[pos + i]. With
    // extra = 2 the last byte needed is at pos + 2, which must lie below s.size().
    if (pos + extra >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        auto c = static_cast<uint8_t>(s[pos + i]);
        if ((c & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 82 hex and then 20AC
        // hex, the euro sign.
        cp = (cp << 6) | (c & 0x3F);
    }
    // The position moves only on success; after a failure it still marks the start of the broken
    // sequence.
    pos += extra + 1;
    return true;
}

std::string show_code_point(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Cuts at LF and drops one CR before it, so LF and CR LF sources read alike. Empty lines are kept
// because callers number source lines by counting: "a\n\nb\n" gives "a", "" and "b". The views
// point into `text`, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // For a last line without LF, end is the text size, so start lands beyond it and the loop
        // stops. A final LF likewise opens no extra empty line.
        start = end + 1;
    }
    return lines;
}

// The whole of `s` must be a decimal number. A minus is accepted; blanks, a plus sign, trailing
// characters and values too large for int fail. `value` can change even on failure: "12x" stores
// 12 and returns false.
bool parse_int(std::string_view s, int& value) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && p == s.data() + s.size();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits at blanks and tabs.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        // Trailing blanks leave i equal to start, so no empty word is stored. A line that is not
        // blank therefore yields at least one word, and callers may read w[0] unchecked.
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The -1 for a character that is no hex digit lets decode_bytes treat a wrong digit and a missing
// one alike.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte token of a profile description: "" is empty; \e ESC, \0 NUL,
// \r CR, \n LF, \t tab, \s blank, \\ backslash, \xHH any byte; other
// printable ASCII stands for itself.
bool decode_bytes(std::string_view token, std::string& out, std::string& why) {
    // After a failure `out` holds the bytes decoded before the bad spot, so it is meaningful only
    // when the result is true.
    out.clear();
    // Tokens come from words(), which yields no empty ones, so an empty value needs this written
    // form.
    if (token == "\"\"") return true;
    for (size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (static_cast<uint8_t>(c) >= 0x80 || c < 33) {
            why = "only printable ASCII and escapes are allowed in a byte token";
            return false;
        }
        if (c != '\\') { out += c; continue; }
        if (++i >= token.size()) { why = "a lone backslash ends the token"; return false; }
        switch (token[i]) {
        case 'e': out += '\x1B'; break;
        case '0': out += '\0'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // The bounds are tested before a digit is read, so a token ending in "\x4" gives -1
            // for the second digit instead of a read past the end.
            int hi = i + 1 < token.size() ? hex_digit(token[i + 1]) : -1;
            int lo = i + 2 < token.size() ? hex_digit(token[i + 2]) : -1;
            if (hi < 0 || lo < 0) { why = "\\x needs two hex digits"; return false; }
            // "\x1B" gives 1 * 16 + 11 = 27, the same byte as \e.
            out += static_cast<char>(hi * 16 + lo);
            // This leaves i on the second digit; the loop's own increment then steps past it.
            i += 2;
            break;
        }
        default: why = std::string("unknown escape \\") + token[i]; return false;
        }
    }
    return true;
}

}  // namespace

bool is_text_byte(uint8_t b) { return b == 9 || (b >= 32 && b <= 126) || b >= 128; }

// Stops at the first character it cannot convert, leaving the part before it in `out`. The callers
// here drop the whole line in that case.
bool utf8_to_cp437(std::string_view utf8, std::string& out, std::string& why) {
    out.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!next_code_point(utf8, pos, cp)) {
            why = "broken UTF-8";
            return false;
        }
        // These codes are the same in both character sets and need no search. The search below
        // covers bytes 128-255 alone, so a control character finds no match there and is refused.
        if (cp == 9 || (cp >= 32 && cp <= 126)) {
            out += static_cast<char>(cp);
            continue;
        }
        // Linear search of the upper half: U+00E9 (e with acute) stops at byte 130. A value of 256
        // means that nothing matched.
        int byte = 128;
        while (byte < 256 && dos::cp437_glyph(static_cast<uint8_t>(byte)) != cp) ++byte;
        if (byte == 256) {
            why = "character " + show_code_point(cp) + " is not in code page 437";
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

std::string cp437_to_utf8(std::string_view bytes) { return dos::cp437_to_utf8(bytes); }

// For "ab\tc" the width goes 2, then 8 after the tab, then 9. A tab at width 8 adds a full 8, as 8
// % 8 is 0.
int shown_width(std::string_view cp437) {
    int width = 0;
    for (char c : cp437) {
        if (c == '\t') width += 8 - width % 8;
        else ++width;
    }
    return width;
}

int loaded_line_count(std::string_view file) {
    // Works on a copy because the CR and Ctrl-Z put behind it act as sentinels: the scan for a
    // line end needs no bounds test, as it meets one of them at the latest.
    std::string text(file);
    text += cr;
    text += ctrl_z;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        // Counting before the line is read makes an empty file one line long.
        ++count;
        while (text[pos] != cr && text[pos] != lf && text[pos] != ctrl_z) ++pos;
        char end = text[pos];
        // A Ctrl-Z in the middle of a line ends the text there, and the piece before it has
        // already been counted.
        if (end == ctrl_z) break;
        ++pos;
        // The partner that would complete a two-byte line end: CR LF is one end, CR CR is two.
        // Reading text[pos] is in range, since the appended Ctrl-Z lies behind the last possible
        // line end.
        char pair = end == cr ? lf : cr;
        if (text[pos] == pair) ++pos;
        // "a" alone counts 1, but "a" CR LF counts 2, because the appended CR then ends an empty
        // second line.
        if (text[pos] == ctrl_z) break;
    }
    return count;
}

// A faulty line is reported and left out of the list, and reading goes on. Directives are stored
// without looking up the lines they name, since those may follow further down; check_numbered does
// that once the list is complete.
NumberedList parse_numbered(std::string_view utf8_source, Problems& problems) {
    NumberedList list;
    std::set<int> seen;
    int source_line = 0;
    for (std::string_view raw : split_lines(utf8_source)) {
        ++source_line;
        if (trim(raw).empty()) continue;
        // A "#" marks a directive or comment only in the first column. `raw` is not empty here,
        // because trim left something of it.
        if (raw.front() == '#') {
            auto w = words(raw);
            if (w[0] == "#joint") {
                JointLimit j;
                j.source_line = source_line;
                bool ok = w.size() >= 4 && parse_int(w[1], j.limit);
                for (size_t i = 2; ok && i < w.size(); ++i) {
                    int n = 0;
                    ok = parse_int(w[i], n);
                    j.lines.push_back(n);
                }
                if (!ok) problems.push_back({source_line, "#joint needs a limit and at least two line numbers"});
                else list.joints.push_back(j);
            } else if (w[0] == "#format") {
                FormatRule f;
                f.source_line = source_line;
                // The directive is a single word, as in "#format 12 %5d", so it cannot contain a
                // blank.
                if (w.size() != 3 || !parse_int(w[1], f.line) || w[2].empty() || w[2][0] != '%')
                    problems.push_back({source_line, "#format needs a line number and a directive"});
                else {
                    f.directive = std::string(w[2]);
                    list.formats.push_back(f);
                }
            } else if (w[0].size() > 1 && w[0] != "#") {
                // "# note" has the lone word "#" in front and passes as a comment, while "#note"
                // is reported.
                problems.push_back({source_line, "unknown directive " + std::string(w[0])});
            }
            continue;
        }
        size_t bar1 = raw.find('|');
        size_t bar2 = bar1 == std::string_view::npos ? bar1 : raw.find('|', bar1 + 1);
        NumberedLine line;
        line.source_line = source_line;
        // The order of the tests matters: without a second bar the substr calls below would cut at
        // npos. parse_int takes no blanks, so " 5|20|text" is refused too.
        if (bar2 == std::string_view::npos || !parse_int(raw.substr(0, bar1), line.number) ||
            !parse_int(raw.substr(bar1 + 1, bar2 - bar1 - 1), line.width) || line.number < 1 || line.width < 1) {
            problems.push_back({source_line, "expected NUMBER|WIDTH|TEXT"});
            continue;
        }
        // Further bars belong to the text. Since one closing bar is removed below, a text that is
        // to end in "|" must be written with two.
        std::string_view text = raw.substr(bar2 + 1);
        // A closing "|" keeps trailing blanks visible in the source.
        if (!text.empty() && text.back() == '|') text.remove_suffix(1);
        std::string why;
        if (!utf8_to_cp437(text, line.text, why)) {
            problems.push_back({source_line, "line " + std::to_string(line.number) + ": " + why});
            continue;
        }
        if (trim(line.text).empty()) {
            problems.push_back({source_line, "line " + std::to_string(line.number) + " has no text"});
            continue;
        }
        // The number is recorded only after the text has passed its checks, so a refused line does
        // not block a later one with the same number. Of two good lines the first is kept.
        if (!seen.insert(line.number).second) {
            problems.push_back({source_line, "line " + std::to_string(line.number) + " is listed twice"});
            continue;
        }
        list.lines.push_back(std::move(line));
    }
    return list;
}

void check_numbered(const NumberedList& list, int max_line, Problems& problems) {
    // Both maps point into `list`, which must stay unchanged while they are in use.
    std::map<int, const NumberedLine*> by_number;
    for (const NumberedLine& l : list.lines) by_number[l.number] = &l;
    std::map<int, const FormatRule*> format_of;
    // If two rules name the same line, the later one replaces the earlier here.
    for (const FormatRule& f : list.formats) format_of[f.line] = &f;

    for (const NumberedLine& l : list.lines) {
        std::string n = std::to_string(l.number);
        if (max_line > 0 && l.number > max_line)
            problems.push_back({l.source_line, "line " + n + " lies beyond line " + std::to_string(max_line)});
        // Measured on the converted text, so an accented letter counts as one character and a tab
        // as the blanks it expands to.
        int w = shown_width(l.text);
        if (w > l.width)
            problems.push_back({l.source_line, "line " + n + " takes " + std::to_string(w) +
                                                   " characters, its place holds " + std::to_string(l.width)});
        size_t percents = std::count(l.text.begin(), l.text.end(), '%');
        auto f = format_of.find(l.number);
        if (f == format_of.end()) {
            if (percents > 0) problems.push_back({l.source_line, "line " + n + " holds a % but is no format"});
        } else {
            const std::string& d = f->second->directive;
            size_t at = l.text.find(d);
            size_t d_percents = std::count(d.begin(), d.end(), '%');
            // With directive "%d", the text "Page %d" passes. "%d of %d" fails because the second
            // search finds it again, and "%d%%" fails because it holds three percent signs against
            // one.
            if (at == std::string::npos || l.text.find(d, at + 1) != std::string::npos || percents != d_percents)
                problems.push_back({l.source_line, "line " + n + " must hold " + d + " once and no other %"});
        }
    }
    // The loop above walks the listed lines and so cannot notice a rule whose line is not listed;
    // this one does.
    for (const FormatRule& f : list.formats)
        if (!by_number.count(f.line))
            problems.push_back({f.source_line, "#format names line " + std::to_string(f.line) + ", which is not listed"});
    for (const JointLimit& j : list.joints) {
        int sum = 0;
        for (int n : j.lines) {
            auto it = by_number.find(n);
            if (it == by_number.end()) {
                problems.push_back({j.source_line, "#joint names line " + std::to_string(n) + ", which is not listed"});
                // A line that is not listed adds nothing to the sum, but the remaining ones are
                // still added and checked.
                continue;
            }
            // Texts of 18 and 25 characters give 43, which a limit of 40 refuses. A number named
            // twice counts twice.
            sum += shown_width(it->second->text);
        }
        if (sum > j.limit)
            problems.push_back({j.source_line, "lines shown together take " + std::to_string(sum) +
                                                   " characters, their row holds " + std::to_string(j.limit)});
    }
}

// A line's position in the file is its number, so gaps must be filled: numbers 1 and 3 give text,
// an empty line, text. An empty list gives an empty string.
std::string build_numbered(const NumberedList& list) {
    int highest = 0;
    std::map<int, const std::string*> by_number;
    for (const NumberedLine& l : list.lines) {
        by_number[l.number] = &l.text;
        highest = std::max(highest, l.number);
    }
    std::string out;
    for (int n = 1; n <= highest; ++n) {
        auto it = by_number.find(n);
        if (it != by_number.end()) out += *it->second;
        out += "\r\n";
    }
    return out;
}

std::string build_plain(std::string_view utf8_source, int width, int max_lines, Problems& problems) {
    std::string out;
    int source_line = 0;
    for (std::string_view raw : split_lines(utf8_source)) {
        ++source_line;
        std::string line, why;
        if (!utf8_to_cp437(raw, line, why)) {
            problems.push_back({source_line, why});
            // The refused line is missing from the result, so the line count below does not
            // include it.
            continue;
        }
        if (width > 0 && shown_width(line) > width)
            problems.push_back({source_line, "line takes " + std::to_string(shown_width(line)) +
                                                 " characters, the screen holds " + std::to_string(width)});
        out += line;
        out += "\r\n";
    }
    // A converted line adds at least CR LF, even when blank, so an empty result means that no
    // source line got through.
    if (out.empty()) problems.push_back({0, "the text is empty"});
    // The text ends in CR LF, so the loader's own CR adds one more line: 24 source lines count as
    // 25 against max_lines.
    if (max_lines > 0 && loaded_line_count(out) > max_lines)
        problems.push_back({0, "the text has " + std::to_string(loaded_line_count(out)) +
                                   " lines as loaded, at most " + std::to_string(max_lines) + " are allowed"});
    return out;
}

// Takes one setting per line, in free order, and leaves unset values at their defaults, where -1
// stands for missing. Whether the profile is complete is judged later by build_profile. Words
// beyond those a setting needs are ignored.
ProfileSource parse_profile(std::string_view utf8_source, Problems& problems) {
    ProfileSource p;
    int source_line = 0;
    // Both helpers capture source_line by reference, so they report the line being read at the
    // time of the call.
    auto one_byte = [&](std::string_view token, int& into) {
        std::string bytes, why;
        if (!decode_bytes(token, bytes, why)) problems.push_back({source_line, why});
        else if (bytes.size() != 1) problems.push_back({source_line, "exactly one byte expected"});
        else into = static_cast<uint8_t>(bytes[0]);
    };
    auto numbered = [&](const std::vector<std::string_view>& w, int count, int& index) {
        int n = 0;
        if (w.size() < 3 || !parse_int(w[1], n) || n < 1 || n > count) {
            problems.push_back({source_line, std::string(w[0]) + " needs a number 1-" + std::to_string(count) + " and bytes"});
            return false;
        }
        // Sources count from 1 and the arrays from 0, so "key 20" goes to keys[19].
        index = n - 1;
        return true;
    };
    for (std::string_view raw : split_lines(utf8_source)) {
        ++source_line;
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        auto w = words(line);
        std::string why;
        int i = 0;
        if (w[0] == "key") {
            if (!numbered(w, profile_key_count, i)) continue;
            if (p.key_given[i]) problems.push_back({source_line, "key " + std::to_string(i + 1) + " is given twice"});
            if (!decode_bytes(w[2], p.keys[i], why)) problems.push_back({source_line, why});
            // Set even when the bytes were bad, so that build_profile does not also call the key
            // missing. A key given twice is reported, and the later bytes replace the earlier.
            p.key_given[i] = true;
        } else if (w[0] == "string") {
            if (!numbered(w, profile_string_count, i)) continue;
            if (p.string_given[i]) problems.push_back({source_line, "string " + std::to_string(i + 1) + " is given twice"});
            if (!decode_bytes(w[2], p.strings[i], why)) problems.push_back({source_line, why});
            p.string_given[i] = true;
        } else if ((w[0] == "reset" || w[0] == "init") && w.size() >= 2) {
            if (!decode_bytes(w[1], w[0] == "reset" ? p.reset : p.init, why)) problems.push_back({source_line, why});
        } else if (w[0] == "separator" && w.size() >= 2) {
            one_byte(w[1], p.separator);
        } else if (w[0] == "delimiter" && w.size() >= 2) {
            one_byte(w[1], p.delimiter);
        } else if (w[0] == "params" && w.size() >= 7) {
            for (int k = 0; k < 6; ++k)
                if (!parse_int(w[k + 1], p.params[k]) || p.params[k] < 0 || p.params[k] > 255)
                    problems.push_back({source_line, "a parameter is a number 0-255"});
        } else if (w[0] == "length" && w.size() >= 2) {
            // Zero is refused because it is the stored value for "no padding".
            if (!parse_int(w[1], p.length) || p.length < 1) problems.push_back({source_line, "length needs a number"});
        } else if (w[0] == "line-end" && w.size() >= 2 && (w[1] == "crlf" || w[1] == "cr")) {
            p.crlf = w[1] == "crlf";
        } else {
            problems.push_back({source_line, "cannot read: " + std::string(line)});
        }
    }
    return p;
}

// Works in two rounds: first the rules for the single fields, then, with the bytes put together,
// delimiter clashes and sizes. Problems already in the list on entry also stop it, so handing over
// the list from parse_profile keeps a badly read source from being built.
std::string build_profile(const ProfileSource& p, Problems& problems) {
    auto complain = [&](const std::string& text) { problems.push_back({0, text}); };
    for (int i = 0; i < profile_key_count; ++i) {
        std::string n = std::to_string(i + 1);
        if (!p.key_given[i]) complain("key " + n + " is missing");
        else if (p.keys[i].empty()) complain("key " + n + " is empty: it would match every key press");
        else if (p.keys[i].find(cr) != std::string::npos) complain("key " + n + " holds a CR, which ends its line");
        // Looks for an earlier key that is a prefix of this one: if key 2 is ESC [ and key 5 is
        // ESC [ A, key 2 hides key 5. Two equal keys clash the same way. Empty earlier keys are
        // skipped, since they are a prefix of everything.
        for (int j = 0; j < i; ++j)
            if (p.key_given[j] && !p.keys[j].empty() && p.keys[i].starts_with(p.keys[j]))
                complain("key " + n + " can never be read: key " + std::to_string(j + 1) + " matches first");
    }
    if (p.separator < 0) complain("the separator byte is missing");
    else if (p.separator == cr) complain("a CR separator would leave line 21 empty");
    for (int i = 0; i < profile_string_count; ++i) {
        const std::string& s = p.strings[i];
        std::string n = std::to_string(i + 1);
        if (shown_width(s) > profile_string_max) complain("string " + n + " is longer than 15 characters");
        if (s.find_first_of(std::string{cr, lf, ctrl_z}) != std::string::npos)
            complain("string " + n + " holds a line end or Ctrl-Z");
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            complain("string " + n + " ends in a blank, which the reader drops");
    }
    if (p.delimiter < 0) complain("the delimiter is missing");
    for (int k = 0; k < 6; ++k)
        if (p.params[k] < 0) complain("the six parameters are missing");
    // Beyond this point separator, delimiter and parameters are known to be set. Without the
    // return, the casts below would write a -1 as byte FF.
    if (problems.size() > 0) return {};

    std::string head;
    // The keys carry no numbers in the file; their order and the CR behind each tell them apart.
    for (const std::string& k : p.keys) {
        head += k;
        head += cr;
    }
    head += static_cast<char>(p.separator);
    // A control string that was not given is still written, as an empty line, so the later ones
    // keep their places.
    for (const std::string& s : p.strings) {
        head += s;
        head += cr;
        if (p.crlf) head += lf;
    }
    const char d = static_cast<char>(p.delimiter);
    std::string params;
    // The parameters are raw bytes, so they can clash with the delimiter too: a parameter of 36 is
    // the same byte as "$".
    for (int v : p.params) params += static_cast<char>(v);
    // The cast gives the three pointers one type, which the braced list needs; `params` is not
    // const, unlike the fields of `p`.
    for (const std::string* field : {&p.reset, &p.init, static_cast<const std::string*>(&params)})
        if (field->find(d) != std::string::npos) complain("the delimiter occurs in the reset, init or parameter field");
    std::string tail;
    tail += d;
    tail += p.reset;
    tail += d;
    tail += p.init;
    tail += d;
    tail += params;
    tail += d;
    // The reader needs one byte after the tenth CR of the control strings.
    size_t pad = p.crlf ? 0 : 1;
    // Padding goes between the control strings and the first delimiter. With a head of 180 bytes,
    // a tail of 30 and a length of 256, pad is 46.
    if (p.length > 0) {
        if (head.size() + tail.size() > static_cast<size_t>(p.length))
            complain("the profile needs " + std::to_string(head.size() + tail.size()) + " bytes, more than its length");
        else
            pad = p.length - head.size() - tail.size();
    }
    std::string out = head + std::string(pad, ' ') + tail;
    // Tested on the finished bytes, so padding asked for by a large length counts as well.
    if (out.size() > static_cast<size_t>(profile_bytes_read))
        complain("the profile has " + std::to_string(out.size()) + " bytes; only 805 are read");
    if (problems.size() > 0) return {};
    return out;
}

std::string describe(const Problems& problems, std::string_view file_name) {
    std::string out;
    for (const Problem& p : problems) {
        out += file_name;
        if (p.source_line > 0) out += ":" + std::to_string(p.source_line);
        out += ": " + p.text + "\n";
    }
    return out;
}

}  // namespace kit
