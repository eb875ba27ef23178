// Directory paths as the store keeps them: empty (the current directory of
// the current drive), ending in ':' (the current directory of that drive) or
// ending in '\'. File names are appended directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qd::store {

// Limits of the length-prefixed paths the store keeps.
constexpr size_t kSelectedPathMax = 99;
constexpr size_t kCurrentPathMax = 150;
constexpr size_t kProgramDirMax = 255;

// True for an empty path and for one ending in ':' or '\'.
bool is_directory_form(std::string_view path);
// The path with '\' appended unless it is already in directory form. An empty
// path stays empty: it names the current directory, not the root.
std::string directory_form(std::string_view path);
// Letters A-Z lowered; every other byte unchanged.
std::string lower_ascii(std::string_view text);
std::string cut(std::string_view text, size_t max_length);

}  // namespace qd::store
