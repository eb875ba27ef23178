// The access code of the restricted field editor: seven letters, compared
// without regard to case. It is a setting of the installation, kept only as
// a salted, slow hash (a crypto_pwhash_str string) in qdcode.qdx of the
// program directory; an installation without that file has the editor closed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::setup {

constexpr size_t kAccessCodeLength = 7;
constexpr size_t kAccessHashMax = 128;   // a stored hash is shorter than this

// The code folded to upper case; false unless it is exactly seven letters A-Z.
bool fold_access_code(std::string_view code, std::string& folded);
// The stored form of a code; false when it is not seven letters or hashing failed.
bool hash_access_code(std::string_view code, std::string& stored);
// True when the seven letters (either case) are the code the stored form was made of.
bool verify_access_code(std::string_view stored, std::string_view letters);

// Reads a code typed at the host keyboard without echo, or a line of a
// scripted standard input, up to Enter or the end of input. `ask` puts the
// question once echo is off, so that nothing typed after it is ever shown.
std::string read_access_code_from_keyboard(const std::function<void()>& ask);

// Reads the stored form from qdcode.qdx of the program directory. 0, the
// file layer's status when it cannot be opened or read, or 2 when its
// content is no stored form.
qd::Status read_access_code_file(qd::FrameState& fs, std::string_view program_dir, std::string& stored);
// Writes qdcode.qdx (created or replaced) with the stored form of `code`.
// 0; 2 when the code is not seven letters; else the file layer's status.
qd::Status write_access_code_file(qd::FrameState& fs, std::string_view program_dir, std::string_view code);

}  // namespace qd::setup
