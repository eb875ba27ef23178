// The store's part of the run context: where the index list is, the two
// copies of its control record and the results of the last file-set scan.
#pragma once

#include <string>

#include "store/control_record.h"
#include "store/file_set.h"

namespace qd::store {

struct StoreState {
    std::string selected_path;   // what the main menu works on (99 characters)
    // The list by whose path this run's activity is registered: its qds.bat
    // names the activity file's directory, its users list the slots' users
    // (150 characters, set_current_path). Set by the steps that change the
    // list the run works on, and by nothing that only looks at a list: the
    // user's identification at start (the command-line path as typed), the
    // start-up's state query (the list found), the administrator check after
    // menu M moved a list, D deleting that list or moving the programs.
    std::string current_path;
    std::string program_dir;     // from the search line of qds.bat (255)
    ControlRecord working;       // read and changed by every operation
    ControlRecord reference;     // second image: saved into and restored from
    FileSet file_set;
    uint32_t file_set_total = 0;
    int state = 0;               // the state letter as last queried, 1 = a .. 26 = z
};

}  // namespace qd::store
