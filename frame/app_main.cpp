// qdutil: the index-list utility.
#include "frame/app_startup.h"
#include "frame/command_line.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    dos::configure(dos::load_settings());
    // The run context lives for the whole run: the Ctrl-Break handler refers to it.
    static qd::RunContext rc;
    qd::StartupHooks hooks;
    uint8_t code = qd::run_utility(rc, hooks, qd::command_tail_from_args(argc, argv));
    dos::terminate(code);
}
