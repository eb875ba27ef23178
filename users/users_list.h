// The operations on an index list's users and groups file qd12.qdx. Every
// change rewrites the whole file through qd12tpd.qdx while the state letter
// is `n`, so an interrupted change is repaired at the next start
// (recover_users_list). All take the index-list path they work on (the
// run's current index-list path stays as it is) and return a status word of
// the status reporter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace qd {
struct FrameState;
}
namespace qd::store {
struct StoreState;
}

namespace qd::users {

constexpr size_t kNameListMax = 255;

using NameList = std::vector<std::string>;

// All users, or the members of `group`, in file order. 0; 1 the index list
// is busy; 2 file error (shown); 5 no such group.
Status list_users(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view group,
                  NameList& names);
// All groups, or those of `user`, in group-number order. 0, 1, 2; 4 no such user.
Status list_groups(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                   NameList& names);
// 0 found; 4 not found; 13 the list is being replaced; 2 file error.
Status find_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user);

// The changes: 0; 1 the index list is busy (nothing changed); 2 file error
// (shown; the old list stays in force); and their own refusals.
Status set_administrator(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name);
// 8 the user exists; 9 the list holds as many users as it can.
Status add_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name);
// 4 not found; 14 the name is the administrator's.
Status delete_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name);
// 7 the group exists; 9 a group number would not fit in its byte.
Status add_group(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name);
// 5 not found. The members lose it and the higher group numbers move down by one.
Status delete_group(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name);
// 5 no group; 4 no user; 7 already a member; 9 the user is in 255 groups.
Status add_member(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                  std::string_view group);
// 5 no group; 4 no user. A user who is not a member is left as is.
Status remove_member(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                     std::string_view group);

// At start, before the user is identified: when the state letter says a
// replacement was interrupted (`n`), completes it (qd12.qdx still there:
// the copy is dropped; gone: the copy takes its name) and switches the
// letter back to `a`.
// kStateFileMissing when the list has no state file (nothing was done), else 0.
Status recover_users_list(FrameState& fs, store::StoreState& ss, std::string_view path);

}  // namespace qd::users
