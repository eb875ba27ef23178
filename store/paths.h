// The limits of the paths the store keeps. The path rules themselves are the
// core's (core/dos_path.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/dos_path.h"

namespace qd::store {

// Limits of the length-prefixed paths the store keeps.
constexpr size_t kSelectedPathMax = 99;
constexpr size_t kCurrentPathMax = 150;
constexpr size_t kProgramDirMax = 255;

std::string cut(std::string_view text, size_t max_length);

}  // namespace qd::store
