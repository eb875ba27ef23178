// The main menu of qdutil: the menu screen, one key at a time, the activity
// check before every operation and the redraw rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qd {

struct RunContext;

struct MenuState {
    int16_t menu_row = 3;      // first item, area 1
    int16_t menu_col = 25;
    int menu_state = 0;        // 0 first drawing, 1 redraw before the next key, 2 read without drawing
    bool leave_menu = false;
};

// One maintenance operation of the menu. It returns whether it showed the
// file grid (only L and R ask; the others' answer is not used).
using MenuOperation = std::function<bool(RunContext&)>;

// The operations behind the letters. An empty one has not been built: its
// keys do nothing, like any key without a function.
struct MenuOperations {
    MenuOperation list_files;          // L
    MenuOperation remove_files;        // R
    MenuOperation configure;           // C
    MenuOperation move_index_list;     // M
    MenuOperation move_documents;      // T
    MenuOperation label_directories;   // A
    MenuOperation sub_index_list;      // G
    MenuOperation delete_index_list;   // D
};

// The utility's own operations, each over the run context's screen, store
// state and user.
MenuOperations utility_operations();

// The release text of a control record's rel_no: rel_no + 198 in decimal
// with a point after the first digit (12 gives "2.10").
std::string release_text(uint16_t rel_no);

void draw_menu(RunContext& rc);

// The loop over rc.operations until the user leaves or an activity check
// fails. The frame's leaving steps (cursor, screen restore) follow when it
// returns.
void main_menu(RunContext& rc);

}  // namespace qd
