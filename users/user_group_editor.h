// The user and group editor of the configuration menu (key G): groups and
// their members are edited in the current index list; users are added to and
// removed from every index list of the installation's register qd8.qdx at
// once, and every new user joins the all-users group in each of them. Users
// can be edited only from the main index list, the one that lives in the
// program directory its own qds.bat names.
#pragma once

#include "core/change.h"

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
namespace qd::ui {
struct UiState;
}

namespace qd::users {

constexpr int kEditorHelpTopic = 25;
// The line that names the first index list of the register in which a new
// user could not be entered whole.
constexpr int kPartlyAddedLine = 376;

// The editor on the index list of ss.selected_path, with the yes
// characters and colours of the working control record. Returns when the
// user leaves the start screen.
// Each user, group or membership added or deleted is told through `tell`.
void user_group_editor(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// The index lists of dir + qd8.qdx, one directory a line. 0; 2 when the
// register cannot be opened or read, or names no index list (the file
// error has been shown): there is then nothing to work on.
Status read_index_list_register(FrameState& fs, std::string_view dir, std::vector<std::string>& lists);

// What adding a user to every index list of the register came to.
struct AddEverywhere {
    Status status = kStatusOk;   // the first failure's status, 0 when none failed
    size_t completed = 0;        // lists (from the first) that hold the user as a member of the all-users group
    std::string failed_list;     // the list that failed, empty when none did
};

// Adds `name` to each list in order, each time followed by its membership of
// the all-users group; the first failure stops the work (the later lists are
// not touched). Before changing a list, its interrupted replacement (if
// any) is completed. Every failure is reported.
AddEverywhere add_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                                  std::string_view name);

// Deletes `name` from each list, reporting every failure and going on with
// the next list; an interrupted replacement is completed first, as above.
// Returns the status of the last list.
Status delete_user_everywhere(FrameState& fs, store::StoreState& ss, const std::vector<std::string>& lists,
                              std::string_view name);

}  // namespace qd::users
