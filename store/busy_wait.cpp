#include "store/busy_wait.h"

#include "core/decisions.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "core/messages.h"

namespace qd::store {

namespace {

// Whether the open just refused was a sharing conflict (extended error 32),
// not access denied by the host or by DOS itself (5).
bool held_elsewhere() { return dos::extended_error() == dos::kSharingViolation; }

}  // namespace

std::string busy_open_text(std::string_view busy_tag) {
    std::string text(kBusyOpenText);
    text += ' ';
    text += busy_tag;
    return text;
}

Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      dos::Handle& h) {
    Status status = kOpenDenied;
    BoundedWait wait(fs, WaitKind::kSharedFile, kBusyPause);
    const std::string text = busy_open_text(busy_tag);
    for (;;) {
        status = fl_open_status(dos::open_file(path, fl_effective_open_mode(mode), h));
        if (status != kStatusOk) fl_note_failure(fs, Operation::kOpen, path);
        if (status != kOpenDenied) break;
        // Refused by the host (permissions, a read-only file system) and not
        // held by anyone: no wait can help.
        if (!held_elsewhere()) break;
        if (!wait.pause_again(text)) break;
    }
    return status;
}

Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      OpenFile& file) {
    file.close();
    dos::Handle h = 0;
    Status status = busy_wait_open(fs, path, busy_tag, mode, h);
    if (status == kStatusOk) {
        file.adopt(fs, h);
        fl_name_handle(fs, h, path);
    }
    return status;
}

bool busy_wait_delete(FrameState& fs, std::string_view path, std::string_view busy_tag) {
    std::string text = fetch_message(90, Msg::Busy);
    text += busy_tag;
    bool gone = false;
    BoundedWait wait(fs, WaitKind::kSharedFile, kBusyPause);
    for (;;) {
        if (dos::delete_file(path) == dos::kOk) {
            gone = true;
            break;
        }
        if (dos::extended_error() != dos::kSharingViolation) break;
        if (!wait.pause_again(text)) break;
    }
    decisions_of(fs).wait_over(fs);
    return gone;
}

}  // namespace qd::store
