// What a change to an index list did, for the trail of changes: the program
// that made it (qdutil after a menu operation, qdadmin after a command)
// writes one line for it to the system log, saying who, which list, what
// and the result. The operations fill a Change in; they never log
// themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qd {

enum class ChangeResult : uint8_t { kDone, kRefused, kFailure };

struct Change {
    Change() = default;
    Change(std::string_view what_done, std::string_view list_changed) : what(what_done), list(list_changed) {}

    std::string what;   // "remove", "label", "move-docs" ...; empty: nothing to tell
    std::string list;   // the index list's DOS directory
    // Named values in code page 437, in the order they are told.
    std::vector<std::pair<std::string, std::string>> details;
    ChangeResult result = ChangeResult::kDone;
    std::string reason; // UTF-8: why it was refused or failed

    bool told() const { return !what.empty(); }
    void add(std::string_view name, std::string_view value) { details.emplace_back(name, value); }
    void add_count(std::string_view name, size_t count) { add(name, std::to_string(count)); }
    // Names (file paths, user names) as one value, blank-separated, cut at
    // a length a log line holds with the count of those left out.
    void add_names(std::string_view name, const std::vector<std::string>& names);
    void refused(std::string_view why);
    void failed(std::string_view why);
};

// How an operation tells the program each change as it makes it (the
// program writes its line); empty: nobody listens.
using TellChange = std::function<void(const Change&)>;

// The line (UTF-8): what, then list= with the DOS directory, host= with the
// host directory the drive map gives it (none: "-"), login= the host login,
// user= the index list's user name where there is one, the details, and
// result=done / refused / failure with reason= where there is one. A value
// with a blank, a quotation mark or an equals sign is quoted ("..."), a
// quotation mark inside as \".
std::string trail_text(const Change& change, std::string_view login, std::string_view user);

}  // namespace qd
