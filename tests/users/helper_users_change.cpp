// A program making one change to the users list of C:\QD\ and nothing else,
// so that a test can end it (QDPC_KILL_AT_FILE_OP) at any step of the
// replacement. Arguments: "add-user NAME". Exit code: the status.
#include <string>

#include "core/frame_state.h"
#include "platform/dos.h"
#include "store/store_state.h"
#include "users/users_list.h"

int main(int argc, char** argv) {
    dos::configure(dos::load_settings());
    dos::script_keys("");
    if (argc != 3 || std::string(argv[1]) != "add-user") return 99;
    qd::FrameState fs;
    qd::store::StoreState ss;
    return qd::status_code(qd::users::add_user(fs, ss, "C:\\QD\\", argv[2]));  // the exit code is the status
}
