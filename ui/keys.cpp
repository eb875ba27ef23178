#include "ui/keys.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/video.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

// By definition line; line 0 is none.
constexpr uint8_t kCodes[21] = {kKeyNone,      kKeyFunction1, kKeyFunction2, kKeyFunction3, kKeyFunction4,
                                kKeyFunction5, kKeyFunction6, kKeyFunction7, kKeyAccept,    kKeyHelp,
                                kKeyLeave,     kKeyHome,      kKeyEnd,       kKeyPageUp,    kKeyPageDown,
                                kKeyUp,        kKeyDown,      kKeyLeft,      kKeyRight,     kKeyInsert,
                                kKeyDelete};
constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

// Whether a byte begins a key definition. Empty lines begin nothing: as
// matches they would consume no byte and give the same code for ever.
bool is_lead_byte(const TerminalProfile& p, uint8_t b) {
    for (int line = 1; line <= kKeyLines; line++) {
        const std::string& def = p.key_line[line];
        if (!def.empty() && static_cast<uint8_t>(def[0]) == b) return true;
    }
    return false;
}

uint8_t translate(UiState& ui) {
    KeyReader& k = ui.keys;
    const TerminalProfile& p = ui.profile;
    for (int line = 1; line <= kKeyLines; line++) {
        const std::string& def = p.key_line[line];
        if (def.empty() || k.key_buffer.size() < def.size()) continue;
        if (k.key_buffer.compare(0, def.size(), def) != 0) continue;
        uint8_t code = line <= 20 ? kCodes[line] : static_cast<uint8_t>(k.key_buffer[0]);
        k.key_buffer.erase(0, def.size());
        k.key_pending = !k.key_buffer.empty();
        return code;
    }
    k.key_buffer.clear();
    k.key_pending = false;
    return kKeyNone;
}

}  // namespace

uint8_t definition_code(int line) { return line >= 1 && line <= 20 ? kCodes[line] : kKeyNone; }

uint8_t next_key(UiState& ui) {
    KeyReader& k = ui.keys;
    if (k.key_pending) {
        // Left-over bytes are taken as if just typed: one that begins no
        // definition is a key of its own (the tail of an unknown sequence).
        uint8_t front = static_cast<uint8_t>(k.key_buffer[0]);
        if (!is_lead_byte(ui.profile, front)) {
            k.key_buffer.erase(0, 1);
            k.key_pending = !k.key_buffer.empty();
            return front;
        }
        return translate(ui);
    }
    int c = dos::console_read();
    if (c < 0) {
        k.input_ended = true;
        return kKeyEsc;
    }
    uint8_t b = static_cast<uint8_t>(c);
    if (!is_lead_byte(ui.profile, b)) return b;
    k.key_buffer.assign(1, static_cast<char>(b));
    while (k.key_buffer.size() < kKeyBufferBytes && dos::console_input_waiting()) {
        int more = dos::console_read();
        if (more < 0) break;
        k.key_buffer += static_cast<char>(more);
    }
    return translate(ui);
}

bool key_waiting(const UiState& ui) { return ui.keys.key_pending || dos::console_input_waiting(); }

void flush_keys(UiState& ui) {
    ui.keys.key_buffer.clear();
    ui.keys.key_pending = false;
    while (dos::console_input_waiting()) {
        if (dos::console_read() < 0) break;
    }
}

void timed_wait(UiState& ui, uint16_t hundredths) {
    uint32_t start = dos::hundredths_since_midnight();
    for (;;) {
        if (key_waiting(ui)) return;
        // Elapsed time modulo one day, so a wait that spans midnight ends on time.
        uint32_t now = dos::hundredths_since_midnight();
        uint32_t elapsed = (now + kHundredthsPerDay - start) % kHundredthsPerDay;
        if (elapsed >= hundredths) return;
        dos::idle(static_cast<uint16_t>(std::min<uint32_t>(hundredths - elapsed, 10)));
    }
}

bool is_yes_key(uint16_t yesvalue, uint8_t key) {
    return key == (yesvalue & 0xFF) || key == (yesvalue >> 8);
}

}  // namespace qd::ui
