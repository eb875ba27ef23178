/*
 * Shortens text to a limit; shorter text comes back whole.
 */
#include "store/paths.h"

namespace qd::store {

std::string cut(std::string_view text, size_t max_length) {
    return std::string(text.substr(0, max_length));
}

}  // namespace qd::store
