// Opening a shared file of the index list. Every store file that other
// programs of the suite use at the same time is opened through this one
// function, so the waiting policy for a file held in a conflicting sharing
// mode lives in one place.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/file_layer.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

// Opens `path` with the DOS open-mode byte `mode` (no sharing bits: deny
// none). `busy_tag` ("[qd1]", ...) names the file family to the user while
// the open waits. Status as the file layer's open (kOpenNotFound, ...).
Status store_open_shared(FrameState& fs, std::string_view path, std::string_view busy_tag,
                         uint8_t mode, OpenFile& file);

}  // namespace qd::store
