/*
 * Builds the file names that carry a letter or a number.
 */
#include "core/file_names.h"

namespace qd {

std::string state_file_name(char letter) {
    std::string name = "qd7";
    name += letter;
    name += ".qdx";
    return name;
}

std::string family_member(std::string_view pattern, unsigned n) {
    std::string out(pattern);
    size_t star = out.find('*');
    // "qdd*.qdx" with 12 gives "qdd12.qdx"; without a star it stays unchanged.
    if (star != std::string::npos) out.replace(star, 1, std::to_string(n));
    return out;
}

}  // namespace qd
