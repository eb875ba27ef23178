// qdadmin's arguments, one check for each kind, made where the command line
// is read and before any file is: what a command gets is what was typed,
// converted to code page 437, never a default and never a wider match. Each
// check gives the value to use, or false with the reason in English (UTF-8);
// a refused argument is wrong usage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/command_line.h"

namespace qd::tools {

// A DOS path names a drive or uses backslashes; anything else is a host path.
bool looks_like_dos(std::string_view p);

// LIST: a DOS path or a host directory; not empty, not blanks only, and a DOS
// path only of characters that code page 437 holds. The value is the text as
// given (the host form stays UTF-8 for the drive map).
bool list_argument(std::string_view given, std::string& list, std::string& why);

// NAME of remove: a file name, or a DOS path and a file name, with DOS
// wildcards. The file name is never left out: "c:\archiv\" is refused, not
// taken for every file of the directory.
bool name_argument(std::string_view given, std::string& name, std::string& why);

// DIRECTORY of label: a DOS path naming a directory (at least one letter or
// digit besides the drive's colon and the backslashes). `what` is the
// argument's name in the command's usage (DIRECTORY, FROM, TO), which the
// reason names.
bool directory_argument(std::string_view given, const char* what, std::string& directory, std::string& why);

// FROM and TO of move-docs: a DIRECTORY as menu T's field takes it, at most
// 64 characters of those the field accepts, capitals kept as small letters.
bool field_directory_argument(std::string_view given, const char* what, std::string& typed, std::string& why);

// LABEL of label: at most 30 characters from blank to ~ (empty: five blanks,
// stored by the command as menu A stores it).
bool label_argument(std::string_view given, std::string& label, std::string& why);

// NEW of drive: a letter, with or without its colon; the capital letter.
bool drive_argument(std::string_view given, char& letter, std::string& why);

// NAME of user add and user delete: cleaned as a name from the network is,
// then one the users editor could take, show and delete: not empty, at most
// the editor's 80 characters, no control character, and not the all-users
// group's name.
bool user_name_argument(std::string_view given, std::string& name, std::string& why);

// GROUP of share: a host group, by name or number (UTF-8, as the host
// spells it); not empty, no blank or control character.
bool group_argument(std::string_view given, std::string& group, std::string& why);

// --wait SECONDS and --no-wait, as the changing commands take them.
constexpr OptionSpec kWaitOption = valued("--wait", "SECONDS");
constexpr OptionSpec kNoWaitOption = flag("--no-wait");
// How long the waits go on, in hundredths: the last --wait SECONDS (a
// whole number up to a day) or --no-wait given, the standard bound without
// either. False with the reason for SECONDS that are none.
bool wait_limit(const CommandLine& line, uint32_t& hundredths, std::string& why);

}  // namespace qd::tools
