/*
 * Collects the outcome of a change and renders it as one line of name=value fields. A Change holds
 * its list and details in code page 437; trail_text converts them to UTF-8 first and quotes
 * afterwards, so quoting sees the final text.
 */
#include "core/change.h"

#include "platform/dos.h"

namespace qd {

namespace {

// Most syslog daemons keep 8 KB of a line; the names stay well below.
constexpr size_t kNamesMax = 2000;

// An empty value becomes "" so that the field still shows a value; say "hi" becomes "say \"hi\"".
std::string value_text(std::string_view v) {
    bool quote = v.empty() || v.find_first_of(" \t\"=") != std::string_view::npos;
    if (!quote) return std::string(v);
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

void field(std::string& line, std::string_view name, std::string_view utf8_value) {
    line += ' ';
    line += name;
    line += '=';
    line += value_text(utf8_value);
}

std::string_view result_word(ChangeResult r) {
    switch (r) {
        case ChangeResult::kDone: return "done";
        case ChangeResult::kRefused: return "refused";
        default: return "failure";
    }
}

}  // namespace

void Change::add_names(std::string_view name, const std::vector<std::string>& names) {
    std::string joined;
    size_t shown = 0;
    for (const std::string& n : names) {
        // The first name is taken whatever its length; the 1 counts the blank. Three names of 999
        // characters give 1999 after two, so the third is left out and " (1 more)" follows,
        // outside the limit.
        if (!joined.empty() && joined.size() + 1 + n.size() > kNamesMax) break;
        if (!joined.empty()) joined += ' ';
        joined += n;
        ++shown;
    }
    if (shown < names.size()) joined += " (" + std::to_string(names.size() - shown) + " more)";
    add(name, joined);
}

void Change::refused(std::string_view why) {
    // A later call of refused or failed replaces both result and reason.
    result = ChangeResult::kRefused;
    reason = std::string(why);
}

void Change::failed(std::string_view why) {
    result = ChangeResult::kFailure;
    reason = std::string(why);
}

std::string trail_text(const Change& change, std::string_view login, std::string_view user) {
    std::string line = change.what;
    field(line, "list", dos::cp437_to_utf8(change.list));
    std::string host;
    // The conditional yields a temporary string that lives until the call ends, long enough for
    // the view.
    field(line, "host", dos::host_path(change.list, host) ? host : "-");
    field(line, "login", login.empty() ? "-" : login);
    if (!user.empty()) field(line, "user", dos::cp437_to_utf8(user));
    for (const auto& [name, value] : change.details) field(line, name, dos::cp437_to_utf8(value));
    field(line, "result", result_word(change.result));
    if (!change.reason.empty()) field(line, "reason", change.reason);
    return line;
}

}  // namespace qd
