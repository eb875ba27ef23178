#include "store/shared_open.h"

#include "frame/file_layer.h"

namespace qd::store {

// A single attempt for now: the file layer already adds deny-none and drops
// the sharing bits before DOS 3.
Status store_open_shared(FrameState& fs, std::string_view path, std::string_view busy_tag,
                         uint8_t mode, dos::Handle& h) {
    (void)busy_tag;
    return fl_open(fs, path, mode, h);
}

}  // namespace qd::store
