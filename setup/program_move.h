// Moving the programs of the installation out of the program directory P
// into the directory M of another registered index list, which becomes the
// program directory: the program files, the batch files of every index list
// and the register go to M, and P with its own index list is deleted.
//
// The program files are first copied under temporary names beside the files
// of M and put in place only when every copy is whole, so a copy that fails
// leaves P and M exactly as they were.
#pragma once

#include <string>
#include <vector>

#include "setup/sub_index_list.h"

namespace qd::setup {

// The named program files of the program directory, after every *.exe and
// *.dvp file: the templates and the installation files.
extern const std::vector<std::string> kProgramFiles;

// The temporary name of the n-th program file copied into the target.
std::string move_scratch_name(size_t n);

// Every program file of `p` (with trailing backslash) in the order of the
// move: *.exe, *.dvp, then those of kProgramFiles (found or not; a missing
// one is reported by the copy), and last the access code qdcode.qdx when the
// installation has one (an installation without it is complete).
std::vector<std::string> program_files_of(IndexListEnv& env, const std::string& p);

enum class MoveOutcome : uint8_t {
    kMoved,
    kNothingChanged,   // a copy or the register failed: P and M are as they were
};

// Steps 4 to 10 of the move, from P\ to M\ (both lower case with trailing
// backslash): copies, batch files, the new register, the old directory
// removed, the current path following. The register of P is looked at first;
// one that exists but cannot be read stops the move before anything is
// written. M's register is P's as it stands when M's is written, so a list
// registered during the copies stays registered.
MoveOutcome move_programs(IndexListEnv& env, const std::string& p, const std::string& m);

}  // namespace qd::setup
