// The main menu's letters wired to the operations of maintenance and set-up.
#include "app/menu_state.h"
#include "app/run_context.h"
#include "maintenance/document_move.h"
#include "maintenance/labels.h"
#include "maintenance/list_files.h"
#include "maintenance/move_index_list.h"
#include "maintenance/remove_files.h"
#include "platform/host_login.h"
#include "platform/system_log.h"
#include "setup/config_menu.h"
#include "setup/delete_index_list.h"
#include "setup/sub_index_list.h"
#include "users/identify.h"
#include "users/user_group_editor.h"

namespace qd {

namespace {

// A change an operation made, as one line of the system log.
void tell(RunContext& rc, const Change& change) {
    // A change that is not told() leaves no line, so callers can pass on whatever they hold, even
    // the untouched Change of a removal.
    if (!change.told()) return;
    // Only kDone is logged as a notice; every other result goes out as a warning.
    dos::system_log("qdutil", change.result == ChangeResult::kDone ? dos::LogLevel::kNotice : dos::LogLevel::kWarning,
                    trail_text(change, dos::host_login(), rc.users.own_user));
}

}  // namespace

// The outer lambdas capture nothing and get the run at the call, which lets RunContext build this
// table as a default member value before the run is set up. The inner ones hold the run by
// reference, so they must not outlive it.
MenuOperations utility_operations() {
    MenuOperations ops;
    ops.list_files = [](RunContext& rc) { return maintenance::list_indexed_files(rc.frame, rc.ui, rc.store, rc.line46); };
    ops.remove_files = [](RunContext& rc) {
        // Stays false unless the removal sets it. The menu then takes state 2 and reads the next
        // key without drawing; true gives state 1, a full redraw.
        bool showed_grid = false;
        Change change;
        maintenance::remove_files(rc.frame, rc.ui, rc.store, rc.line46, showed_grid, &change);
        // The removal fills one Change through a pointer, so it is logged here once, after the
        // return; the operations below report through a callback instead.
        tell(rc, change);
        return showed_grid;
    };
    ops.configure = [](RunContext& rc) {
        setup::ConfigEnv env{rc.frame, rc.ui, rc.store,
                             [&rc](setup::ConfigEnv& e) {
                                 // The editor works on the environment's parts, but its changes
                                 // reach the log through the run, which knows the user.
                                 users::user_group_editor(e.fs, e.ui, e.ss, [&rc](const Change& c) { tell(rc, c); });
                             },
                             [&rc](const Change& c) { tell(rc, c); }};
        setup::configuration_menu(env);
        return false;
    };
    ops.move_index_list = [](RunContext& rc) {
        maintenance::operation_m(rc.frame, rc.ui, rc.store,
                                 [&rc](FrameState& fs, store::StoreState& ss, std::string_view path) {
                                     // User and slot are read when the check runs, not when the
                                     // table is built.
                                     users::administrator_check(fs, ss, path, rc.users.own_user,
                                                                rc.users.activity.own_slot);
                                 },
                                 [&rc](const Change& c) { tell(rc, c); });
        return false;
    };
    ops.sub_index_list = [](RunContext& rc) {
        setup::IndexListEnv env{rc.frame, rc.ui, rc.store, [&rc](const Change& c) { tell(rc, c); }};
        setup::sub_index_list(env);
        return false;
    };
    ops.delete_index_list = [](RunContext& rc) {
        setup::IndexListEnv env{rc.frame, rc.ui, rc.store, [&rc](const Change& c) { tell(rc, c); }};
        setup::delete_index_list(env);
        return false;
    };
    ops.move_documents = [](RunContext& rc) {
        maintenance::operation_t(rc.frame, rc.ui, rc.store, [&rc](const Change& c) { tell(rc, c); });
        return false;
    };
    ops.label_directories = [](RunContext& rc) {
        maintenance::label_directories(rc.frame, rc.ui, rc.store, [&rc](const Change& c) { tell(rc, c); });
        return false;
    };
    return ops;
}

}  // namespace qd
