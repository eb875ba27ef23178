/*
 * Cleans names and decides whether two of them count as the same. Comparison maps both sides byte
 * by byte through a 256-entry table built at compile time from two parallel strings, then trims
 * and compares them.
 */
#include "users/names.h"

#include <array>

#include "core/messages.h"

namespace qd::users {
namespace {

// Position by position: upper case, then its lower-case partner. Pairs whose
// two bytes are equal (the table's accented letters without a partner in
// the code page) fold to themselves.
constexpr std::string_view kUpper =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\x80\x83\x8E\x85\xA0\x8F\x88\x89\x8A\x90\x8C\x8B\x8D\xA1\x93\x99\x95\xA2\x96\x9A\x97\xA3\x98\xE1\xA5";
constexpr std::string_view kLower =
    "abcdefghijklmnopqrstuvwxyz"
    "\x87\x83\x84\x85\xA0\x86\x88\x89\x8A\x82\x8C\x8B\x8D\xA1\x93\x94\x95\xA2\x96\x81\x97\xA3\x98\xE1\xA4";
// Pairs are tied by position alone. A byte added to one string only is caught here, but a changed
// order is not.
static_assert(kUpper.size() == 51 && kLower.size() == 51);

// Starts with each byte mapped to itself, so bytes outside the pairs stay unchanged. The casts
// matter because a char above 127 may be negative and would be a wrong index.
constexpr std::array<unsigned char, 256> make_fold_table() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (size_t i = 0; i < kUpper.size(); ++i)
        t[static_cast<unsigned char>(kUpper[i])] = static_cast<unsigned char>(kLower[i]);
    return t;
}
constexpr std::array<unsigned char, 256> kFold = make_fold_table();

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string trim_blanks(std::string_view name) {
    size_t b = 0, e = name.size();
    while (b < e && is_blank(name[b])) ++b;
    while (e > b && is_blank(name[e - 1])) --e;
    return std::string(name.substr(b, e - b));
}

// Control characters go first, since a CR at the end would shield the blank before it from
// trimming: "Ann \r" becomes "Ann".
std::string clean_name(std::string_view name) {
    std::string kept;
    for (char c : name)
        if (c != '\0' && c != '\n' && c != '\v' && c != '\f' && c != '\r') kept += c;
    return trim_blanks(kept);
}

std::string fold_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return trim_blanks(fold_name(a)) == trim_blanks(fold_name(b));
}

std::string all_users_group() {
    std::string text = fetch_message_z(Msg::All);
    size_t b = text.find_first_not_of(' ');
    // A text that is empty or all blanks gives an empty group name.
    if (b == std::string::npos) return {};
    size_t e = text.find(' ', b);
    return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

}  // namespace qd::users
