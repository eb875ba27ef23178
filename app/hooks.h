// The start-up steps of qdutil wired to the store and the user interface:
// one App per run holds their parts of the run context, and make_hooks gives
// the frame its table of steps over it.
#pragma once

#include "app/menu.h"
#include "app/run_context.h"
#include "app/startup.h"
#include "core/status.h"
#include "store/store_state.h"
#include "ui/screen.h"
#include "ui/ui_state.h"
#include "users/identify.h"

namespace qd {

struct App {
    ui::UiState ui;
    users::UserRun users;
    ui::UiScreenPort port{ui};
    MenuState menu;
    MenuOperations operations;
};

// The table of steps over `app`, which must outlive the run.
StartupHooks make_hooks(App& app);

// Step 4: identify the user, wait while the list is changed and register the
// activity `u` with the check for other users.
Status identify_user_at_start(RunContext& rc, App& app);

// Register activity under `letter` (`u` working, `x` idle), the check before
// every menu operation and the mark at leaving. A run whose record another
// workstation took over writes nothing more.
Status register_activity(RunContext& rc, App& app, char letter, bool check_others);

// Step 11: completes the removal that states 22 and 25 say was interrupted,
// through the store's removal. While another run is still in it: status 1
// and the message of a list being changed, and nothing is done.
Status resume_removal(RunContext& rc, int state, std::string& message);

}  // namespace qd
