#include "store/paths.h"

namespace qd::store {

bool is_directory_form(std::string_view path) {
    return path.empty() || path.back() == ':' || path.back() == '\\';
}

std::string directory_form(std::string_view path) {
    std::string out(path);
    if (!is_directory_form(out)) out += '\\';
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string cut(std::string_view text, size_t max_length) {
    return std::string(text.substr(0, max_length));
}

}  // namespace qd::store
