// Waiting for a shared file that another program or workstation holds in a
// conflicting sharing mode: the open is tried up to 12 times, 500 hundredths
// apart, with the busy text on the console (before the full screen is up) or
// on screen row 0. A waiting key shortens the current pause only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_layer.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr uint16_t kBusyPause = 500;        // hundredths between two attempts
constexpr uint16_t kBusyWaitLimit = 6000;   // hundredths waited before giving up
constexpr std::string_view kBusyOpenText = "Index list is busy; Please wait or press a key to cancel.";
constexpr std::string_view kUsersBusyTag = " [qd12]";

// The busy text of the open for a tag: the text, one blank, the tag.
std::string busy_open_text(std::string_view busy_tag);

// Opens `path` with the open-mode byte `mode` (no sharing bits: deny none;
// before DOS 3 the access bits alone). While the file is held in a
// conflicting mode (kOpenDenied) it waits and tries again. The status is the
// file layer's open's (kOpenDenied also when the wait ran out). No drive
// prompt and no bell: the caller reports its own error.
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

// Shows a waiting text where messages go now: a console line, or screen row 0.
void show_busy_text(FrameState& fs, std::string_view text);
// The pause between two attempts: `hundredths` through the machine's idle
// point, ending early when a key is waiting (the key stays). On the screen,
// row 0 is cleared afterwards.
void busy_pause(FrameState& fs, uint16_t hundredths);

}  // namespace qd::store
