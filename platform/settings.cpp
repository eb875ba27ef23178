// Machine settings: read from the system file, the user's file and the
// QDPC_ variables, each over the one before; applied by configure().
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/fault_internal.h"
#include "platform/machine_internal.h"

namespace dos {
namespace {

// The copy configure() stores. settings() and dos_version() read from it, so until configure() has
// run they give the values of a default-constructed Settings.
Settings g_settings;

// Whole-string unsigned decimal; false on anything else (sign, blanks, overflow).
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out) {
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. Longer text
    // is refused even when its leading digits are zeros.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests v * 10 + d > max without computing it, as the product could wrap. With max 255,
        // "256" reaches v = 25, d = 6, and 25 > (255 - 6) / 10 = 24 refuses it; "255" gives 25 >
        // 25 and passes. `max` must be at least 9, or max - d would wrap below zero.
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    // Written only on success, so a caller's value survives malformed text.
    out = v;
    return true;
}

// Folds to upper case. The 0 for a non-letter doubles as "no letter" in parse_drives().
char drive_letter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

// "C=/;D=/srv/data": every entry must be a letter, '=', a non-empty absolute
// host directory; a letter may appear once.
bool parse_drives(std::string_view text, std::vector<std::pair<char, std::string>>& out,
                  const char*& why) {
    // Collected apart from `out`, so that a bad entry late in the text leaves the map of an
    // earlier source whole.
    std::vector<std::pair<char, std::string>> drives;
    size_t pos = 0;
    // `<=` and not `<`: empty text passes through once and ends at "no drive given". For "C=/" the
    // first pass sets pos to 4, past the size of 3, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) {
            if (end == text.size()) break;  // a trailing ';' is harmless
            continue;
        }
        // The size test comes first, as it guards entry[1] and makes substr(2) below valid.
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
        // Compares folded letters, so "c=/a;C=/b" counts as a duplicate.
        for (const auto& d : drives)
            if (d.first == letter) {
                why = "a drive letter appears twice";
                return false;
            }
        drives.emplace_back(letter, std::string(dir));
    }
    if (drives.empty()) {
        why = "no drive given";
        return false;
    }
    // The new map replaces the old one as a whole; drives of an earlier source are not merged in.
    out = std::move(drives);
    return true;
}

// Takes a major from 2 to 255 and a minor of one or two digits. "6.22" gives 6 and 22, "6.02"
// gives 6 and 2; "6" and "6." are refused. Both outputs are written together, after every test has
// passed.
bool parse_version(std::string_view text, uint8_t& major, uint8_t& minor) {
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    uint64_t ma = 0, mi = 0;
    std::string_view minor_text = text.substr(dot + 1);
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
    // The two exact lengths make the fixed indexes below valid and force two digits per field:
    // "9:05:00" is refused.
    if (text.size() != 8 && text.size() != 11) return false;
    if (text[2] != ':' || text[5] != ':') return false;
    if (!parse_unsigned(text.substr(0, 2), 23, h) || !parse_unsigned(text.substr(3, 2), 59, m) ||
        !parse_unsigned(text.substr(6, 2), 59, s))
        return false;
    if (text.size() == 11 && (text[8] != '.' || !parse_unsigned(text.substr(9, 2), 99, c)))
        return false;
    // "01:02:03.04" gives ((1 * 60 + 2) * 60 + 3) * 100 + 4 = 372304. The largest result, for
    // 23:59:59.99, is 8639999.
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
    // Must precede the table lookup, since month 0 would index kDays[-1]. The year limits keep y -
    // 1980 within the seven bits it gets in the packed date.
    if (y < 1980 || y > 2107 || m < 1 || d < 1) return false;
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 in the table, and this flag takes the day away again in common years. 2000
    // is a leap year; 2100 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return false;
    // Year since 1980 from bit 9, month in bits 5 to 8, day in bits 0 to 4: 1995-03-14 gives 15 *
    // 512 + 3 * 32 + 14 = 7790. Month and day are at least 1, so a parsed date is never 0, and 0
    // stays free to mean the host's date.
    out = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
    return true;
}


// ---- the settings, by name --------------------------------------------------

constexpr std::string_view kFreePrefix = "QDPC_FREE_";

std::string two_digits(unsigned n) {
    char b[4];
    std::snprintf(b, sizeof b, "%02u", n % 100);
    return b;
}

// A setting of two values: `off` or `on`, nothing else.
bool take_choice(std::string_view v, std::string_view off, std::string_view on, bool& out) {
    // A refused word leaves `out` as the earlier source set it.
    if (v != off && v != on) return false;
    out = v == on;
    return true;
}

// One setting of the README's table: how a value is taken and shown.
struct Rule {
    // Must match the whole name as written in a file or in the environment, case included.
    std::string_view name;
    // Takes `value` into `s`; false with `why` when it is malformed.
    bool (*take)(std::string_view value, Settings& s, const char*& why);
    // Formats the value in effect, not the text that was given: a version given as "6.2" shows as
    // "6.20".
    std::string (*show)(const Settings& s);
};

// The order here is the order of the rows in LoadedSettings::shown. The take functions that set
// `why` first do so even when the value is good; read_settings() uses it only after a failure.
const Rule kRules[] = {
    {"QDPC_DRIVES",
     [](std::string_view v, Settings& s, const char*& why) { return parse_drives(v, s.drives, why); },
     [](const Settings& s) {
         std::string t;
         // An empty map shows as "C=/", because configure() puts that drive in when none is given.
         for (const auto& [letter, dir] : s.drives) t += (t.empty() ? "" : ";") + std::string(1, letter) + "=" + dir;
         return t.empty() ? std::string("C=/") : t;
     }},
    {"QDPC_MEMORY",
     [](std::string_view v, Settings& s, const char*& why) {
         uint64_t k = 0;
         why = "expected kilobytes from 0 to 640";
         if (!parse_unsigned(v, 640, k)) return false;
         // A kilobyte is 64 paragraphs of 16 bytes, so 640 gives 40960. Zero is accepted and
         // leaves the arena without a block, so every allocation then fails.
         s.memory_paragraphs = static_cast<uint32_t>(k * 64);
         return true;
     },
     [](const Settings& s) { return std::to_string(s.memory_paragraphs / 64); }},
    {"QDPC_DOS_VERSION",
     [](std::string_view v, Settings& s, const char*& why) {
         why = "expected MAJOR.MINOR, e.g. 6.22 (2.0 or later)";
         return parse_version(v, s.dos_major, s.dos_minor);
     },
     [](const Settings& s) { return std::to_string(s.dos_major) + "." + two_digits(s.dos_minor); }},
    {"QDPC_ADAPTER",
     [](std::string_view v, Settings& s, const char*& why) {
         why = "expected color or mono";
         return take_choice(v, "color", "mono", s.monochrome);
     },
     [](const Settings& s) { return std::string(s.monochrome ? "mono" : "color"); }},
    {"QDPC_VIRTUAL_CLOCK",
     [](std::string_view v, Settings& s, const char*& why) {
         why = "expected 0 or 1";
         return take_choice(v, "0", "1", s.virtual_clock);
     },
     [](const Settings& s) { return std::string(s.virtual_clock ? "1" : "0"); }},
    {"QDPC_CLOCK_START",
     [](std::string_view v, Settings& s, const char*& why) {
         why = "expected HH:MM:SS or HH:MM:SS.hh";
         return parse_clock_time(v, s.clock_start_hundredths);
     },
     [](const Settings& s) {
         uint32_t t = s.clock_start_hundredths, sec = t / 100;
         std::string text = two_digits(sec / 3600) + ":" + two_digits(sec / 60 % 60) + ":" + two_digits(sec % 60);
         // Hundredths appear only when they are not zero; both forms are ones parse_clock_time()
         // reads back.
         return t % 100 ? text + "." + two_digits(t % 100) : text;
     }},
    {"QDPC_CLOCK_DATE",
     [](std::string_view v, Settings& s, const char*& why) {
         why = "expected YYYY-MM-DD from 1980 to 2107";
         return parse_clock_date(v, s.clock_start_date);
     },
     [](const Settings& s) {
         uint16_t d = s.clock_start_date;
         if (d == 0) return std::string("the host's date");
         return std::to_string(1980 + (d >> 9)) + "-" + two_digits((d >> 5) & 15) + "-" + two_digits(d & 31);
     }},
};

const Rule* rule_of(std::string_view name) {
    for (const Rule& r : kRules)
        if (r.name == name) return &r;
    return nullptr;
}

// QDPC_FREE_<L>: the letter, or 0 for any other name.
char free_letter(std::string_view name) {
    // The length is tested first, so exactly one character follows the prefix. The letter must be
    // upper case here, unlike in QDPC_DRIVES: "QDPC_FREE_c" is an unknown name.
    if (name.size() != kFreePrefix.size() + 1 || name.substr(0, kFreePrefix.size()) != kFreePrefix) return 0;
    char l = name.back();
    return l >= 'A' && l <= 'Z' ? l : 0;
}

bool take_free(char letter, std::string_view v, Settings& s, const char*& why) {
    uint64_t bytes = 0;
    why = "expected a number of bytes";
    if (!parse_unsigned(v, UINT64_MAX, bytes)) return false;
    // One entry per letter: a later source overwrites the earlier figure instead of adding a
    // second. The letter need not be in the drive map.
    for (auto& f : s.free_bytes)
        if (f.first == letter) {
            f.second = bytes;
            return true;
        }
    s.free_bytes.emplace_back(letter, bytes);
    return true;
}

// ---- the sources ---------------------------------------------------------------

struct Given {
    // An empty name marks a file line without '='; `value` then holds the whole line, for the
    // problem report.
    std::string name, value;
    SettingPlace place;
};

// Larger than any settings file a person writes: a file beyond it is not one.
constexpr size_t kFileMax = 64 * 1024;

// Strips '\r' too, so files with CR LF line ends read the same. The result is a view into `t` and
// must not outlive its text.
std::string_view trimmed(std::string_view t) {
    size_t b = t.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = t.find_last_not_of(" \t\r");
    return t.substr(b, e - b + 1);
}

// The lines of one file; a file that is not there gives none and no problem.
void read_file(const std::string& path, SettingSource source, std::vector<Given>& given,
               std::vector<SettingProblem>& problems) {
    // user_settings_file() gives an empty path when the environment names no place for the file.
    if (path.empty()) return;
    SettingPlace file_place{source, path, 0};
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means that something above the file is not a directory, which counts as a file
        // that is not there.
        if (errno != ENOENT && errno != ENOTDIR)
            problems.push_back({"", "", std::string("cannot be read: ") + std::strerror(errno), file_place});
        return;
    }
    std::string bytes;
    char piece[4096];
    // The loop stops at the end of the file, on an error, or once past kFileMax, so it holds at
    // most 68 KiB however long the file is. Stopped by size, `got` stays positive and is not taken
    // for an error.
    ssize_t got = 0;
    while (bytes.size() <= kFileMax && (got = ::read(fd, piece, sizeof piece)) > 0) bytes.append(piece, static_cast<size_t>(got));
    // Saved before close(), which may overwrite errno.
    int e = errno;
    ::close(fd);
    // A read that fails midway discards what came before, so half a file is never applied.
    if (got < 0) {
        problems.push_back({"", "", std::string("cannot be read: ") + std::strerror(e), file_place});
        return;
    }
    if (bytes.size() > kFileMax) {
        problems.push_back({"", "", "longer than 64 KiB: not a settings file, not read", file_place});
        return;
    }
    unsigned number = 0;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line = trimmed(std::string_view(bytes).substr(pos, end - pos));
        pos = end + 1;
        // Counts blank and comment lines too, so that the number matches what an editor shows.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        SettingPlace place{source, path, number};
        // Splits at the first '=' only: "QDPC_DRIVES=C=/" gives the value "C=/".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) given.push_back({"", std::string(line), place});   // no setting
        else given.push_back({std::string(trimmed(line.substr(0, eq))), std::string(trimmed(line.substr(eq + 1))), place});
    }
}

// The environment's QDPC_ variables of the README's table.
void read_environment(std::vector<Given>& given) {
    SettingPlace env{SettingSource::kEnvironment, "", 0};
    // Looks up known names only, so an unknown QDPC_ variable goes unreported, while an unknown
    // name in a file becomes a problem. A variable set to nothing still counts as given, and its
    // rule refuses it.
    for (const Rule& r : kRules)
        if (const char* v = std::getenv(std::string(r.name).c_str())) given.push_back({std::string(r.name), v, env});
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string(kFreePrefix) + letter;
        if (const char* v = std::getenv(name.c_str())) given.push_back({name, v, env});
    }
}

// One line each on the error output, after the program's name as its other
// English messages begin ("qdutil: ..."), so that the line says who ignored it.
void write_problems(const LoadedSettings& l) {
    for (const SettingProblem& p : l.problems)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, p.text().c_str());
}

}  // namespace

std::string place_text(const SettingPlace& p) {
    switch (p.source) {
    case SettingSource::kDefault: return "default";
    case SettingSource::kEnvironment: return p.file.empty() ? "the environment" : "the environment (" + p.file + ")";
    case SettingSource::kSystemFile:
    case SettingSource::kUserFile: break;
    }
    std::string t = std::string(p.source == SettingSource::kSystemFile ? "the system file " : "the user file ") + p.file;
    return p.line ? t + " line " + std::to_string(p.line) : t;
}

std::string SettingProblem::text() const {
    // A variable names itself; a file's line says where it is.
    std::string where = place.source == SettingSource::kEnvironment ? "" : place_text(place) + ": ";
    if (!name.empty()) return where + name + "=" + value + " ignored: " + why;
    if (!value.empty()) return where + value + " ignored: " + why;   // a line without '='
    return where + why;                                               // the file itself
}

std::string user_settings_file(const char* xdg_config_home, const char* home) {
    constexpr std::string_view kName = "/qd/machine.conf";
    // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead. Either pointer may be
    // null, as getenv() gives for an unset variable.
    if (xdg_config_home && xdg_config_home[0] == '/') return std::string(xdg_config_home) + std::string(kName);
    if (home && home[0]) return std::string(home) + "/.config" + std::string(kName);
    return {};
}

SettingsFiles settings_files() {
    SettingsFiles f;
    // A test's files replace both paths, and the environment is then not asked for them.
    if (detail::test_settings_files(f)) return f;
    f.system = "/etc/qd/machine.conf";
    f.user = user_settings_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return f;
}

// Gathers the raw settings of all sources first, then applies them in that order to one Settings,
// so that a later good value overwrites an earlier one. Malformed values go to `problems` and the
// rest still applies. It prints nothing; the callers decide about that.
LoadedSettings read_settings(const SettingsFiles& files) {
    LoadedSettings l;
    l.files = files;
    std::vector<Given> given;
    read_file(files.system, SettingSource::kSystemFile, given, l.problems);
    read_file(files.user, SettingSource::kUserFile, given, l.problems);
    read_environment(given);
    // Each name's place as it applies; a malformed value leaves what was below it.
    std::vector<std::pair<std::string, SettingPlace>> applied;
    // Keeps one place per name, the last source whose value was accepted.
    auto set_place = [&](const std::string& name, const SettingPlace& place) {
        for (auto& a : applied)
            if (a.first == name) {
                a.second = place;
                return;
            }
        applied.emplace_back(name, place);
    };
    for (const Given& g : given) {
        const char* why = "";
        const Rule* r = rule_of(g.name);
        char letter = free_letter(g.name);
        bool ok;
        if (r) ok = r->take(g.value, l.settings, why);
        else if (letter) ok = take_free(letter, g.value, l.settings, why);
        else ok = false, why = g.name.empty() ? "expected NAME=VALUE" : "no setting of this machine has this name";
        // The last map given decides. A bad map in the system file is forgiven when the user's
        // file has a good one; a bad map in the environment sets the flag even though a good one
        // from a file is still in l.settings.
        if (g.name == "QDPC_DRIVES") l.drive_map_malformed = !ok;
        if (ok) {
            set_place(g.name, g.place);
            continue;
        }
        l.problems.push_back({g.name, g.value, why, g.place});
        if (g.name == "QDPC_DRIVES") l.drive_map_problem = l.problems.back();
    }
    // A name that was never applied gets a default-constructed place.
    auto place_of = [&](const std::string& name) {
        for (const auto& a : applied)
            if (a.first == name) return a.second;
        return SettingPlace{};
    };
    // NO_COLOR (set and not empty) asks for a display without colours: the
    // monochrome adapter, unless the user named the adapter (the environment
    // or the user file); the system file's is a default it goes before.
    if (const char* v = std::getenv("NO_COLOR"); v && *v) {
        SettingSource adapter = place_of("QDPC_ADAPTER").source;
        if (adapter == SettingSource::kDefault || adapter == SettingSource::kSystemFile) {
            l.settings.monochrome = true;
            // The variable's name goes into the file field, so place_text() says "the environment
            // (NO_COLOR)".
            set_place("QDPC_ADAPTER", {SettingSource::kEnvironment, "NO_COLOR", 0});
        }
    }
    // After the sources and before the rows are built, so that the rows show what the hooks
    // changed.
    detail::load_hook_settings(l.settings);   // the test machine's hooks; nothing in the programs
    for (const Rule& r : kRules) {
        l.shown.push_back({std::string(r.name), r.show(l.settings), place_of(std::string(r.name))});
        if (r.name == "QDPC_ADAPTER") {   // the README's order: the free space comes next
            if (l.settings.free_bytes.empty())
                l.shown.push_back({std::string(kFreePrefix) + "<L>", "the host's figure", {}});
            for (const auto& [letter, bytes] : l.settings.free_bytes) {
                std::string name = std::string(kFreePrefix) + letter;
                l.shown.push_back({name, std::to_string(bytes), place_of(name)});
            }
        }
    }
    return l;
}

// Goes on even with a malformed drive map, using the last good one or the default;
// load_settings_for_change() refuses there.
Settings load_settings() {
    LoadedSettings l = read_settings(settings_files());
    write_problems(l);
    return l.settings;
}

bool load_settings_for_change(Settings& out, std::string& why) {
    LoadedSettings l = read_settings(settings_files());
    // Working on an earlier source's map could change files on other drives than the user meant,
    // so this call fails and leaves `out` untouched.
    if (l.drive_map_malformed) {
        const SettingProblem& p = l.drive_map_problem;
        why = "the drive map " + p.name + "=" + p.value + " in " +
              (p.place.source == SettingSource::kEnvironment ? std::string("the environment") : place_text(p.place)) +
              " is malformed (" + p.why + "); nothing was changed";
        // The other problems as every program says them; this one is the refusal.
        for (auto it = l.problems.rbegin(); it != l.problems.rend(); ++it)
            if (it->name == "QDPC_DRIVES") {
                // A reverse iterator's base() is the element after it, so the next one's base() is
                // the element itself. Searching from the end removes the problem quoted in `why`;
                // a bad map from an earlier source is still printed.
                l.problems.erase(std::next(it).base());
                break;
            }
        write_problems(l);
        return false;
    }
    write_problems(l);
    out = l.settings;
    return true;
}

void configure(const Settings& s) {
    g_settings = s;
    // Must come before the resets, which are handed g_settings and so see the default drive.
    if (g_settings.drives.empty()) g_settings.drives = {{'C', "/"}};
    detail::reset_drives(g_settings);
    detail::reset_files(g_settings);
    detail::reset_memory(g_settings);
    detail::reset_clock(g_settings);
    detail::reset_interrupts();
}

const Settings& settings() { return g_settings; }

uint16_t dos_version() {
    // Major in the low byte and minor in the high byte, as DOS returns them in AL and AH: 6.22
    // gives 0x1606.
    return static_cast<uint16_t>(g_settings.dos_major | (g_settings.dos_minor << 8));
}

}  // namespace dos
