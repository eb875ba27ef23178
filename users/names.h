// User, group and administrator names: cleaning what a name source gives,
// the reserved names, and the comparison that decides whether two names are
// the same (code page 437 case folding, blanks and tabs at the ends ignored).
#pragma once

#include <string>
#include <string_view>

namespace qd::users {

constexpr std::string_view kSingleOperator = "single operator";
constexpr std::string_view kDefaultOperator = "default operator";
constexpr std::string_view kUnnamedStation = "unnamed station";
constexpr size_t kUserNameMax = 100;   // as entered or obtained

// Removes NUL, LF, VT, FF and CR anywhere, then blanks and tabs at both ends.
// Letter case stays.
std::string clean_name(std::string_view name);

// Blanks and tabs removed at both ends.
std::string trim_blanks(std::string_view name);

// Lower case by the 51-pair table: A-Z and the letters of code page 437
// whose case partner is in the code page; every other byte unchanged.
std::string fold_name(std::string_view name);

// Whether two names are the same: folded and trimmed, then compared exactly.
bool same_name(std::string_view a, std::string_view b);

// The all-users group: the first blank-delimited word of the catalog's "Alle".
std::string all_users_group();

}  // namespace qd::users
