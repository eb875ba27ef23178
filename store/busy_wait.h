// Waiting for a shared file that another program or workstation holds in a
// conflicting sharing mode: the open is tried up to 12 times, 500 hundredths
// apart. Before each pause the program is told the busy text, and the pause
// is the program's (qdutil shows the text on the console before the full
// screen is up or on screen row 0, and a waiting key shortens the current
// pause only).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decisions.h"
#include "core/file_layer.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr uint16_t kBusyPause = 500;        // hundredths between two attempts
constexpr uint32_t kBusyWaitLimit = kStandardWaitLimit;   // hundredths waited before giving up
constexpr std::string_view kBusyOpenText = "Index list is busy; Please wait or press a key to cancel.";
constexpr std::string_view kUsersBusyTag = " [qd12]";

// The busy text of the open for a tag: the text, one blank, the tag.
std::string busy_open_text(std::string_view busy_tag);

// Opens `path` with the open-mode byte `mode` (no sharing bits: deny none;
// before DOS 3 the access bits alone). While the file is held in a
// conflicting mode (kOpenDenied with a sharing violation) it waits and tries
// again; access denied by the host is no conflict and ends it at once,
// without a pause. The status is the file layer's open's (kOpenDenied also
// when the wait ran out), and a failure is the layer's last failed call
// (fl_last_failure tells which). No drive prompt and no bell: the caller
// reports its own error.
Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      dos::Handle& h);
// As above, the handle owned by `file` and closed through the file layer.
Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      OpenFile& file);

// Deletes `path`, waiting while another handle holds it open (sharing
// violation). Gives up silently after the wait or at any other error. The
// busy text is the catalog's busy message followed by `busy_tag`. Returns
// whether the file is gone (callers that must know, may ask).
bool busy_wait_delete(FrameState& fs, std::string_view path, std::string_view busy_tag = kUsersBusyTag);

}  // namespace qd::store
