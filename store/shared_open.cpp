/*
 * Passes the open straight to the busy wait and hands its status back unchanged.
 */
#include "store/shared_open.h"

#include "store/busy_wait.h"

namespace qd::store {

Status store_open_shared(FrameState& fs, std::string_view path, std::string_view busy_tag,
                         uint8_t mode, OpenFile& file) {
    return busy_wait_open(fs, path, busy_tag, mode, file);
}

}  // namespace qd::store
