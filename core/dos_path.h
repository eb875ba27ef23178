// DOS paths as the whole utility forms them: directory forms and the joining
// of a directory with a file name, letter case, drive letters.
//
// A directory path as the index list keeps it is empty (the current directory
// of the current drive), ends in ':' (the current directory of that drive) or
// ends in '\'; a file name is appended to it directly ("c:\qd\" + "qd6.qdx").
// Paths the user types, and paths the utility compares, are lowered in the
// letters A-Z only: the other programs of the suite fold no other byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qd {

// ---- directory forms --------------------------------------------------------

// True for an empty path and for one ending in ':' or '\'.
bool is_directory_form(std::string_view path);

// The path with '\' appended unless it is already in directory form. An empty
// path stays empty (the current directory) and "c:" stays "c:" (the current
// directory of drive C).
std::string directory_form(std::string_view path);

// `dir` in directory form followed directly by `name`: the file `name` in the
// directory `dir`.
std::string file_in(std::string_view dir, std::string_view name);

// `dir` and `name` as they stand, no '\' added: for a directory that must be
// in directory form already, so that one which is not names a file that is
// not there (and a report shows the name so formed) instead of being mended.
std::string file_in_as_given(std::string_view dir, std::string_view name);

// The path ending in exactly the '\' it has or one more: unlike
// directory_form, an empty path becomes "\" (the root of the current drive)
// and "c:" becomes "c:\" (the root of drive C). For directories the user
// typed or a file names in full, which never mean a current directory.
std::string with_backslash(std::string_view path);

// One trailing '\' dropped, if there is one: "c:\qd\" -> "c:\qd", and
// "c:\" -> "c:", "\" -> "".
std::string without_backslash(std::string_view path);

// The name DOS takes to make, change to or remove a directory: the trailing
// '\' dropped, except that a drive alone keeps its root ("c:\qd\" -> "c:\qd",
// "c:\" -> "c:\").
std::string directory_name(std::string_view path);

// ---- letter case ------------------------------------------------------------

// A-Z lowered, a-z raised; every other byte (code page 437 letters above 127
// too) unchanged.
char lower_ascii(char c);
char upper_ascii(char c);
std::string lower_ascii(std::string_view text);
std::string upper_ascii(std::string_view text);

// ---- drive letters ----------------------------------------------------------

// The drive a path names with its "x:" prefix, in either case: 1 for A, 0 when
// it names none.
uint8_t drive_number(std::string_view path);

// The lower-case letter of a drive counted from 0 = A.
char drive_letter(uint8_t drive_from_a);

// The root of a drive counted from 0 = A: "a:\".
std::string drive_root(uint8_t drive_from_a);

// ---- host directories -------------------------------------------------------

// The directory the DOS drive map gives a host directory, for the tools that
// take host paths: "c:\qd\" for the host's /qd when C: is /. Lower case, with
// a trailing '\'. False (and why) when no drive covers it or a name has no
// code page 437 spelling.
bool dos_directory_of(const std::string& host_dir, std::string& dos_dir, std::string& why);

}  // namespace qd
