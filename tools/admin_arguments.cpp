/*
 * Checks command-line words one kind at a time and hands back the value in an output parameter, or
 * false with a reason text in `why`. The checks build on each other: field_directory_argument
 * starts with directory_argument, which like several others first asks given_at_all for text and
 * then exact_cp437 for the conversion. An output parameter may already be changed when a check
 * refuses, so a caller uses it only after true. wait_limit differs in that it walks the parsed
 * options of a whole command line instead of one word.
 */
#include "tools/admin_arguments.h"

#include <algorithm>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "maintenance/directory_input.h"
#include "platform/dos.h"
#include "store/directory_table.h"
#include "ui/line_input.h"
#include "users/names.h"

namespace qd::tools {

// A DOS path names a drive or uses backslashes; anything else is a host path.
bool looks_like_dos(std::string_view p) {
    // The first character is not looked at, so "c:list" and "5:list" both count as DOS paths.
    // "/srv/list" has neither sign and is a host path.
    if (p.size() >= 2 && p[1] == ':') return true;
    return p.find('\\') != std::string_view::npos;
}

namespace {

// An empty text counts as blank too, since find_first_not_of finds nothing in it; callers need no
// extra test for it.
bool blank_only(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// The text in code page 437, every character as given: a character without a
// form there would become '?', a wildcard.
bool exact_cp437(std::string_view given, const char* what, std::string& out, std::string& why) {
    // `out` receives the converted bytes. The reason quotes `given` instead, because reasons are
    // UTF-8.
    if (dos::utf8_to_cp437_exact(given, out)) return true;
    why = std::string(what) + " " + std::string(given) + " holds a character that code page 437 does not have";
    return false;
}

bool given_at_all(std::string_view given, const char* what, std::string& why) {
    if (!blank_only(given)) return true;
    why = std::string(what) + " is empty";
    return false;
}

// Works on code page 437 and on UTF-8 alike, as it looks at single bytes and the bytes of a longer
// UTF-8 character are all 128 or above.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, a byte from 128 up is negative and would pass for a control
        // character below 32; the cast keeps accented letters allowed.
        auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

}  // namespace

bool list_argument(std::string_view given, std::string& list, std::string& why) {
    if (!given_at_all(given, "the index list LIST", why)) return false;
    std::string cp437;
    // The conversion serves as a test here and its result is dropped: `list` keeps the text as
    // typed. A host path skips the test, so it may hold characters outside code page 437.
    if (looks_like_dos(given) && !exact_cp437(given, "the index list", cp437, why)) return false;
    list = std::string(given);
    return true;
}

bool name_argument(std::string_view given, std::string& name, std::string& why) {
    if (!given_at_all(given, "a NAME", why) || !exact_cp437(given, "the NAME", name, why)) return false;
    // The file name starts after the last backslash or colon: "c:*.txt" gives "*.txt",
    // "c:\archiv\" gives nothing. With the cut on the last character, substr starts at the very
    // end, which is allowed and yields an empty view.
    size_t cut = name.find_last_of("\\:");
    std::string_view file = cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
    if (blank_only(file)) {
        why = "the NAME " + std::string(given) + " names no file (for every file of a directory give *.* after it)";
        return false;
    }
    return true;
}

bool directory_argument(std::string_view given, const char* what, std::string& directory, std::string& why) {
    // Must outlive the calls below, which get a pointer into it.
    const std::string named = std::string("the ") + what;
    if (!given_at_all(given, named.c_str(), why) || !exact_cp437(given, named.c_str(), directory, why)) return false;
    // The table's paths are compared by their letters and digits alone: a
    // DIRECTORY without any would match the blanked entries.
    if (!std::any_of(directory.begin(), directory.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (lower_ascii(c) >= 'a' && lower_ascii(c) <= 'z'); })) {
        why = named + " " + std::string(given) + " names no directory";
        return false;
    }
    return true;
}

bool field_directory_argument(std::string_view given, const char* what, std::string& typed, std::string& why) {
    std::string cp437;
    if (!directory_argument(given, what, cp437, why)) return false;
    typed.clear();
    // Counted after the conversion, where one character is one byte. The lower bound of 1 needs no
    // test, as directory_argument has refused an empty text by now.
    if (cp437.size() > maintenance::kDirInputMax) {
        why = std::string(what) + ": a directory is given with 1 to " + std::to_string(maintenance::kDirInputMax) +
              " characters";
        return false;
    }
    for (char c : cp437) {
        char stored = 0;
        // Two things come back: whether the field takes the character, and in `stored` the form it
        // keeps. `typed` is built from the stored forms, so it can differ from what was given.
        if (!maintenance::directory_input_accepts(static_cast<uint8_t>(c), stored)) {
            why = std::string(what) + ": a directory holds only letters, digits and - . : \\ _ (not " +
                  dos::cp437_to_utf8(std::string(1, c)) + ")";
            return false;
        }
        typed += stored;
    }
    return true;
}

bool label_argument(std::string_view given, std::string& label, std::string& why) {
    if (!exact_cp437(given, "the LABEL", label, why)) return false;
    // An empty label passes this test and the next one, as all_of holds for no characters; the
    // command puts blanks in its place.
    if (label.size() > store::kLabelMax) {
        why = "a label holds at most " + std::to_string(store::kLabelMax) + " characters";
        return false;
    }
    if (!std::all_of(label.begin(), label.end(), [](char c) { return store::is_label_character(static_cast<uint8_t>(c)); })) {
        why = "a label holds only the characters from blank to ~ (codes 32 to 126)";
        return false;
    }
    return true;
}

bool drive_argument(std::string_view given, char& letter, std::string& why) {
    // An empty argument becomes 0, which lies below 'A' and is refused by the same condition as a
    // digit. "d" and "d:" both give 'D'; "d:\" has three characters and is refused.
    letter = given.empty() ? 0 : upper_ascii(given[0]);
    if (letter < 'A' || letter > 'Z' || given.size() > 2 || (given.size() == 2 && given[1] != ':')) {
        why = "a drive is given as a letter, with or without its colon (d or d:)";
        return false;
    }
    return true;
}

bool user_name_argument(std::string_view given, std::string& name, std::string& why) {
    std::string cp437;
    if (!exact_cp437(given, "the user name", cp437, why)) return false;
    // Cleaning comes before the checks, so that they judge the very name that is handed back. A
    // text of which cleaning leaves nothing is refused as empty.
    name = users::clean_name(cp437);
    if (name.empty()) {
        why = "the user name is empty";
        return false;
    }
    if (name.size() > ui::kInputLineMax) {
        why = "a user name holds at most " + std::to_string(ui::kInputLineMax) + " characters";
        return false;
    }
    if (has_control(name)) {
        why = "a user name holds no control characters";
        return false;
    }
    // Compared with same_name, the comparison by which dry_run_user looks for a user in a list,
    // and not byte for byte.
    if (users::same_name(name, users::all_users_group())) {
        why = "a user cannot be named as the group of all users (" + dos::cp437_to_utf8(users::all_users_group()) + ")";
        return false;
    }
    return true;
}

bool group_argument(std::string_view given, std::string& group, std::string& why) {
    if (!given_at_all(given, "the GROUP", why)) return false;
    // The group stays UTF-8 and is not converted. A tab is below 32, so has_control refuses it
    // already; the blank needs the second test.
    if (has_control(given) || given.find_first_of(" \t") != std::string_view::npos) {
        why = "the GROUP " + std::string(given) + " holds a blank or a control character";
        return false;
    }
    group = std::string(given);
    return true;
}

namespace {
// One day: 24 * 60 * 60. In hundredths that is 8640000, well within 32 bits.
constexpr uint32_t kWaitSecondsMax = 86400;
}  // namespace

bool wait_limit(const CommandLine& line, uint32_t& hundredths, std::string& why) {
    hundredths = kStandardWaitLimit;
    // The options are taken in their order and each overwrites the limit: "--wait 5 --no-wait"
    // ends with 0, "--no-wait --wait 5" with 500. A bad SECONDS is refused at once, even if a
    // later option would have replaced it.
    for (const GivenOption& o : line.options) {
        if (o.name == kNoWaitOption.name) hundredths = 0;
        if (o.name != kWaitOption.name) continue;
        const std::string& text = o.values.at(0);
        // The order of the tests matters: std::stoul throws on text without a number and on values
        // too large, and accepts a sign or leading blanks. After the tests for one to five digits
        // it can do neither, and "90000" is left for the comparison to refuse.
        if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(text) > kWaitSecondsMax) {
            why = "--wait takes whole SECONDS from 0 to " + std::to_string(kWaitSecondsMax) + ", not " + text;
            return false;
        }
        hundredths = static_cast<uint32_t>(std::stoul(text)) * 100;
    }
    return true;
}

}  // namespace qd::tools
