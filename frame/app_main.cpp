// qdutil: the index-list utility.
#include "frame/app_hooks.h"
#include "frame/app_startup.h"
#include "frame/command_line.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

int main(int argc, char** argv) {
    dos::configure(dos::load_settings());
    dos::set_key_source(dos::host_keyboard());
    // The run lives until the process ends: the Ctrl-Break handler refers to it.
    static qd::RunContext rc;
    static qd::App app;
    static const qd::StartupHooks hooks = qd::make_hooks(app);
    uint8_t code = qd::run_utility(rc, hooks, qd::command_tail_from_args(argc, argv));
    dos::terminate(code);
}
