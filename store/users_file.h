// The users and groups file qd12.qdx: the administrator, the users with the
// groups each belongs to, and the groups. Other programs of the suite read it
// too, and a user's position in it is the user's slot in the activity file,
// so the layout is exact:
//   0   32 bytes  administrator: length byte (0..31) and the name; the rest undefined
//   32  2         users end  (offset of the first byte after the users section)
//   34  2         groups end (offset of the first byte after the groups section)
//   36  ...       users: length byte, name, group count k, k group numbers (1 byte each)
//   users end     groups: length byte, name
//   groups end    further bytes, carried along unchanged
// Words are little-endian. A group number is the group's position from 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_names.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr size_t kAdminField = 32;
constexpr size_t kAdminNameMax = 31;
constexpr size_t kUsersHeader = 36;

struct UserEntry {
    std::string name;
    std::vector<uint8_t> groups;   // group numbers in the order the memberships were added
};

struct UsersFile {
    std::string administrator;
    // The 31 bytes of the administrator field after the length byte, as
    // read: a rewrite keeps the bytes behind the name. Empty: zeros.
    std::string admin_field;
    std::vector<UserEntry> users;
    std::vector<std::string> groups;
    std::string trailer;           // bytes behind the groups section
};

// The file's bytes. The administrator is cut to 31 characters (as every
// writer of the file does); the bytes after it are zero. False, with nothing
// produced, when a name is longer than 255 bytes, a user has more than 255
// groups, or a section would end beyond what a 16-bit offset can address.
bool encode_users_file(const UsersFile& file, std::string& bytes);

// Reads the whole file from its bytes. False when it is damaged: shorter than
// the header, an administrator length over 31, offsets out of order or beyond
// the bytes, or an entry that runs past the end of its section. `out` then
// holds what was sound up to the damage (a change must not be built on it).
bool decode_users_file(std::string_view bytes, UsersFile& out);
// The same, with the first damage found in words (empty when sound).
bool decode_users_file(std::string_view bytes, UsersFile& out, std::string& why);

// Creates (or overwrites) dir + qd12.qdx with the file. 0; 2 when the file
// cannot be formed (see encode_users_file); else the file layer's status of
// the create, write or close that failed (a short write on a full disk gives
// 100 + 39).
Status write_users_file(FrameState& fs, std::string_view dir, const UsersFile& file);

// Reads the file `name` whole, opened deny-none through the busy wait
// ("[qd12]"). 0; 2 when it cannot be opened or read or is damaged (`out`
// then holds what was sound), shown as a file error for `name` when
// `report` is set.
Status load_users_file(FrameState& fs, std::string_view name, UsersFile& out, bool report = true);

// load_users_file of dir + qd12.qdx.
Status read_users_file(FrameState& fs, std::string_view dir, UsersFile& out);

}  // namespace qd::store
