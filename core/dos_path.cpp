#include "core/dos_path.h"

#include "platform/dos.h"

namespace qd {

bool is_directory_form(std::string_view path) {
    return path.empty() || path.back() == ':' || path.back() == '\\';
}

std::string directory_form(std::string_view path) {
    std::string out(path);
    if (!is_directory_form(out)) out += '\\';
    return out;
}

std::string file_in(std::string_view dir, std::string_view name) {
    std::string out = directory_form(dir);
    out += name;
    return out;
}

std::string file_in_as_given(std::string_view dir, std::string_view name) {
    std::string out(dir);
    out += name;
    return out;
}

std::string with_backslash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
}

std::string without_backslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

std::string directory_name(std::string_view path) {
    std::string out = without_backslash(path);
    // Without its '\' a drive would mean its current directory, so "c:\", cut to "c:" above, gets
    // the root back.
    if (out.size() == 2 && out[1] == ':') out += '\\';
    return out;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_ascii(c);
    return out;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

uint8_t drive_number(std::string_view path) {
    // The length test comes first, so path[1] is never read from a shorter path.
    if (path.size() < 2 || path[1] != ':') return 0;
    char c = lower_ascii(path[0]);
    // "C:\qd" gives 'c' - 'a' + 1 = 3; a prefix such as "1:" gives 0.
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 1) : 0;
}

// Counts from 0, while drive_number counts from 1: take one off its result first, so 3 for drive C
// becomes 2 and gives 'c'.
char drive_letter(uint8_t drive_from_a) { return static_cast<char>('a' + drive_from_a); }

std::string drive_root(uint8_t drive_from_a) { return std::string(1, drive_letter(drive_from_a)) + ":\\"; }

bool dos_directory_of(const std::string& host_dir, std::string& dos_dir, std::string& why) {
    std::string d;
    if (dos::dos_path_of(host_dir, d, why) != dos::kOk) return false;
    d = lower_ascii(d);
    if (d.empty() || d.back() != '\\') d += '\\';
    dos_dir = d;
    return true;
}

}  // namespace qd
