// Machine settings: read from QDPC_ variables, applied by configure().
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/fault_internal.h"
#include "platform/machine_internal.h"

namespace dos {
namespace {

// Turns environment variables into a Settings value and applies such a value to the machine.
// load_settings() checks the text of each variable strictly and stores a result only when all of
// it is valid, so a missing or rejected variable leaves its field as it was; a rejected one is
// also reported on stderr. Nothing takes effect until configure() copies the value into g_settings
// and resets drives, files, memory, clock and interrupts. settings() and dos_version() read that
// one shared copy, so their answers reflect the environment only after configure() has run.
Settings g_settings;

void complain(const char* name, const char* value, const char* why) {
    std::fprintf(stderr, "%s=%s ignored: %s\n", name, value, why);
}

// Whole-string unsigned decimal; false on anything else (sign, blanks, overflow).
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out) {
    // Twenty digits are enough for UINT64_MAX; longer text is refused even when the extra digits
    // are leading zeros.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests v * 10 + d > max without overflowing: with max 255 and v 25, digit 5 compares 25 >
        // 25 and passes, digit 6 compares 25 > 24 and fails. max must be at least 9, or max - d
        // could wrap; the smallest limit passed in this file is 12.
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// Gives the upper-case letter, or 0 for any other character, which parse_drives() takes as a
// malformed entry.
char drive_letter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

// "C=/;D=/srv/data": every entry must be a letter, '=', a non-empty absolute
// host directory; a letter may appear once.
bool parse_drives(std::string_view text, std::vector<std::pair<char, std::string>>& out,
                  const char*& why) {
    // Collected locally so that a bad later entry leaves the caller's list untouched.
    std::vector<std::pair<char, std::string>> drives;
    size_t pos = 0;
    // For "C=/;" the second pass starts at 4, equal to the size, and breaks on the empty entry.
    // For "C=/" pos becomes 4, past the size 3, and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) {
            if (end == text.size()) break;  // a trailing ';' is harmless
            continue;
        }
        char letter = entry.size() >= 2 && entry[1] == '=' ? drive_letter(entry[0]) : 0;
        if (!letter) {
            why = "each entry must be LETTER=DIRECTORY";
            return false;
        }
        std::string_view dir = entry.substr(2);
        if (dir.empty() || dir[0] != '/') {
            why = "the directory must be an absolute host path";
            return false;
        }
        // Letters are already upper-cased, so "c=/a;C=/b" counts as a duplicate.
        for (const auto& d : drives)
            if (d.first == letter) {
                why = "a drive letter appears twice";
                return false;
            }
        drives.emplace_back(letter, std::string(dir));
    }
    // Reached with empty text or nothing but ';'.
    if (drives.empty()) {
        why = "no drive given";
        return false;
    }
    out = std::move(drives);
    return true;
}

bool parse_version(std::string_view text, uint8_t& major, uint8_t& minor) {
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    uint64_t ma = 0, mi = 0;
    std::string_view minor_text = text.substr(dot + 1);
    // The length limit refuses "6.022" although its value would fit, and "6." fails because
    // parse_unsigned() rejects empty text.
    if (!parse_unsigned(text.substr(0, dot), 255, ma) || minor_text.size() > 2 ||
        !parse_unsigned(minor_text, 99, mi) || ma < 2)
        return false;
    major = static_cast<uint8_t>(ma);
    // "6.2" means 6.20, as DOS shows minor versions in hundredths.
    minor = static_cast<uint8_t>(minor_text.size() == 1 ? mi * 10 : mi);
    return true;
}

// "HH:MM:SS" or "HH:MM:SS.hh" -> hundredths since midnight.
bool parse_clock_time(std::string_view text, uint32_t& out) {
    uint64_t h = 0, m = 0, s = 0, c = 0;
    // The length is settled first because the fields are then read at fixed positions.
    if (text.size() != 8 && text.size() != 11) return false;
    if (text[2] != ':' || text[5] != ':') return false;
    if (!parse_unsigned(text.substr(0, 2), 23, h) || !parse_unsigned(text.substr(3, 2), 59, m) ||
        !parse_unsigned(text.substr(6, 2), 59, s))
        return false;
    if (text.size() == 11 && (text[8] != '.' || !parse_unsigned(text.substr(9, 2), 99, c)))
        return false;
    // "00:01:00.50" gives 60 * 100 + 50 = 6050; without the fraction c stays 0.
    out = static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + c);
    return true;
}

// "YYYY-MM-DD" (1980-2107, the range of DOS dates) -> DOS packed date.
bool parse_clock_date(std::string_view text, uint16_t& out) {
    uint64_t y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!parse_unsigned(text.substr(0, 4), 9999, y) || !parse_unsigned(text.substr(5, 2), 12, m) ||
        !parse_unsigned(text.substr(8, 2), 31, d))
        return false;
    // Month 0 has to be refused before kDays[m - 1] is indexed. The year limits keep y - 1980
    // within 0 to 127, the seven bits the packed date has for it.
    if (y < 1980 || y > 2107 || m < 1 || d < 1) return false;
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table allows 29 days in February, so common years need the extra test; 2100 is in range
    // and not a leap year.
    if (d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return false;
    // 1994-05-31 packs as 14 * 512 + 5 * 32 + 31 = 7359.
    out = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
    return true;
}

}  // namespace

Settings load_settings() {
    Settings s;
    if (const char* v = std::getenv("QDPC_DRIVES")) {
        const char* why = "";
        if (!parse_drives(v, s.drives, why)) complain("QDPC_DRIVES", v, why);
    }
    if (const char* v = std::getenv("QDPC_MEMORY")) {
        uint64_t k = 0;
        // A paragraph is 16 bytes, so a kilobyte is 64 of them; 640 gives 40960.
        if (parse_unsigned(v, 640, k)) s.memory_paragraphs = static_cast<uint32_t>(k * 64);
        else complain("QDPC_MEMORY", v, "expected kilobytes from 0 to 640");
    }
    if (const char* v = std::getenv("QDPC_DOS_VERSION")) {
        if (!parse_version(v, s.dos_major, s.dos_minor))
            complain("QDPC_DOS_VERSION", v, "expected MAJOR.MINOR, e.g. 6.22 (2.0 or later)");
    }
    if (const char* v = std::getenv("QDPC_ADAPTER")) {
        std::string_view a = v;
        if (a == "color") s.monochrome = false;
        else if (a == "mono") s.monochrome = true;
        else complain("QDPC_ADAPTER", v, "expected color or mono");
    }
    // A letter is accepted here whether or not QDPC_DRIVES maps it.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("QDPC_FREE_") + letter;
        const char* v = std::getenv(name.c_str());
        if (!v) continue;
        uint64_t bytes = 0;
        if (parse_unsigned(v, UINT64_MAX, bytes)) s.free_bytes.emplace_back(letter, bytes);
        else complain(name.c_str(), v, "expected a number of bytes");
    }
    // Runs before the clock variables are read, so a valid one of those has the last word on its
    // field.
    detail::load_hook_settings(s);   // the test machine's hooks; nothing in the programs
    if (const char* v = std::getenv("QDPC_VIRTUAL_CLOCK")) {
        std::string_view a = v;
        if (a == "1") s.virtual_clock = true;
        else if (a == "0") s.virtual_clock = false;
        else complain("QDPC_VIRTUAL_CLOCK", v, "expected 0 or 1");
    }
    if (const char* v = std::getenv("QDPC_CLOCK_START")) {
        if (!parse_clock_time(v, s.clock_start_hundredths))
            complain("QDPC_CLOCK_START", v, "expected HH:MM:SS or HH:MM:SS.hh");
    }
    if (const char* v = std::getenv("QDPC_CLOCK_DATE")) {
        if (!parse_clock_date(v, s.clock_start_date))
            complain("QDPC_CLOCK_DATE", v, "expected YYYY-MM-DD from 1980 to 2107");
    }
    return s;
}

void configure(const Settings& s) {
    g_settings = s;
    // Must precede the resets: they are given g_settings rather than s, and so see the default
    // drive C.
    if (g_settings.drives.empty()) g_settings.drives = {{'C', "/"}};
    detail::reset_drives(g_settings);
    detail::reset_files(g_settings);
    detail::reset_memory(g_settings);
    detail::reset_clock(g_settings);
    detail::reset_interrupts();
}

// The reference is to the live copy, so a later configure() changes what a holder reads.
const Settings& settings() { return g_settings; }

uint16_t dos_version() {
    // Major version in the low byte, minor in the high byte, as DOS returns them in AL and AH:
    // 6.22 gives 0x1606.
    return static_cast<uint16_t>(g_settings.dos_major | (g_settings.dos_minor << 8));
}

}  // namespace dos
