// The main menu's state and the operations behind its letters, as the run
// context holds them.
#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace qd
