// Menu D: deletes a registered index list (its register entry, its index and
// batch files and its directory), or, for the index list of the program
// directory, moves the programs into another registered index list.
#pragma once

#include "setup/sub_index_list.h"

namespace qd::setup {

// The register entry of `t` (lower case, no trailing backslash) leaves the
// register of `p`; then t's *.qdx and *.bat files go and its directory is
// removed (line 207 and the path when it cannot be). A register that cannot
// be rewritten stops the delete before any file is touched: false.
bool delete_registered_list(IndexListEnv& env, const std::string& p, const std::string& t);

// Returns when the operation ends; the menu redraws itself.
void delete_index_list(IndexListEnv& env);

}  // namespace qd::setup
