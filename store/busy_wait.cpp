/*
 * Retries the open or deletion of a shared file until it succeeds, fails for a reason other than
 * sharing, or runs out of attempts. After each refusal show_busy_text puts up the text and
 * busy_pause waits; both ask on_screen whether to use the full screen or the plain console. The
 * OpenFile form of busy_wait_open runs the handle form and takes over the handle only when the
 * open succeeded.
 */
#include "store/busy_wait.h"

#include "core/file_layer.h"
#include "core/frame_state.h"
#include "core/messages.h"

namespace qd::store {
namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;
constexpr int kBusyStyle = kStyleHighlight;

bool on_screen(const FrameState& fs) { return !fs.console_mode && fs.screen != nullptr; }

// The clock restarts at midnight, so a reading below the start gets one day added: start 8639900
// and now 100 give 200 hundredths.
uint32_t elapsed_since(uint32_t start) {
    uint32_t now = dos::hundredths_since_midnight();
    return now >= start ? now - start : now + kHundredthsPerDay - start;
}

}  // namespace

std::string busy_open_text(std::string_view busy_tag) {
    std::string text(kBusyOpenText);
    text += ' ';
    text += busy_tag;
    return text;
}

void show_busy_text(FrameState& fs, std::string_view text) {
    if (on_screen(fs)) {
        fs.screen->show_at(kMessageRow, 0, text, kBusyStyle);
        return;
    }
    std::string line(text);
    line += '\n';
    dos::console_write(line);
}

void busy_pause(FrameState& fs, uint16_t hundredths) {
    if (on_screen(fs)) {
        fs.screen->timed_wait(hundredths);
        fs.screen->clear_row(kMessageRow);
        return;
    }
    uint32_t start = dos::hundredths_since_midnight();
    for (;;) {
        if (dos::console_input_waiting()) return;
        uint32_t passed = elapsed_since(start);
        if (passed >= hundredths) return;
        uint32_t left = hundredths - passed;
        // Idling at most 10 hundredths at a time lets the loop notice a key soon; the last slice
        // is cut to what is left.
        dos::idle(static_cast<uint16_t>(left < 10 ? left : 10));
    }
}

Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      dos::Handle& h) {
    Status status = kOpenDenied;
    uint32_t waited = 0;
    const std::string text = busy_open_text(busy_tag);
    while (status == kOpenDenied && waited < kBusyWaitLimit) {
        status = fl_open_status(dos::open_file(path, fl_effective_open_mode(mode), h));
        if (status != kOpenDenied) break;
        show_busy_text(fs, text);
        busy_pause(fs, kBusyPause);
        // The full pause is counted even when a key cut it short, so 6000 / 500 bounds the number
        // of attempts whatever the user types.
        waited += kBusyPause;
    }
    return status;
}

Status busy_wait_open(FrameState& fs, std::string_view path, std::string_view busy_tag, uint8_t mode,
                      OpenFile& file) {
    file.close();
    dos::Handle h = 0;
    Status status = busy_wait_open(fs, path, busy_tag, mode, h);
    if (status == kStatusOk) file.adopt(fs, h);
    return status;
}

bool busy_wait_delete(FrameState& fs, std::string_view path, std::string_view busy_tag) {
    std::string text = fetch_message(90, Msg::Busy);
    text += busy_tag;
    bool gone = false;
    for (uint32_t waited = 0; waited < kBusyWaitLimit; waited += kBusyPause) {
        if (dos::delete_file(path) == dos::kOk) {
            gone = true;
            break;
        }
        // The error belongs to the deletion just tried, so it is asked for before the text and the
        // pause make calls of their own.
        if (dos::extended_error() != dos::kSharingViolation) break;
        show_busy_text(fs, text);
        busy_pause(fs, kBusyPause);
    }
    if (on_screen(fs)) fs.screen->clear_row(kMessageRow);
    return gone;
}

}  // namespace qd::store
