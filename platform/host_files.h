// Host files for the set-up tools, which copy a person's documents: a file is
// read only as itself (a symbolic link is not followed, so a link cannot
// bring a file from elsewhere), and a copy is created without replacing
// anything and no more open than its source.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// The bytes of the regular file at `path` (UTF-8), read whole, and its
// permission bits in `mode`. False, with the reason in English in `why`,
// when it is a symbolic link, not a regular file, or cannot be opened or
// read.
bool read_own_file(const std::string& path, std::string& bytes, unsigned& mode, std::string& why);

// Creates `path` with the bytes and at most the permission bits `mode` (the
// process's umask takes away more); never replaces a file or follows a link
// that is there. A file that could not be written whole is removed again.
// False with the reason in `why`.
bool create_new_file(const std::string& path, std::string_view bytes, unsigned mode, std::string& why);

}  // namespace dos::host
