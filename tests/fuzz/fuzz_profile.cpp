// The terminal profile parser over any bytes, then the key reader over typed
// bytes with that profile: no read outside the profile, the tail strings lie
// inside it, and every key read ends.
//
// Input: one byte n, then min(n * 4, 805, rest) bytes of profile, then the typed bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "ui/ui_state.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        dos::configure(dos::Settings{});
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    size_t n = std::min<size_t>({static_cast<size_t>(data[0]) * 4, qd::ui::kProfileBytes, size - 1});
    auto state = std::make_unique<qd::ui::UiState>();
    qd::ui::TerminalProfile& p = state->profile;
    std::copy(data + 1, data + 1 + n, p.bytes);
    p.length = static_cast<uint16_t>(n);
    if (!qd::ui::parse_profile_bytes(p, *state)) return 0;
    check(p.delimiter == p.bytes[p.length - 1]);
    check(p.init_start + p.init_length <= p.length && p.reset_start + p.reset_length <= p.length);
    for (int i = 1; i <= qd::ui::kControlStrings; i++) check(p.control[i].size() <= qd::ui::kControlStringLength);
    qd::ui::choose_display(*state, 0);

    std::string typed(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);
    dos::clear_script();
    dos::script_keys(typed);
    // Each key consumes at least one byte, so this many reads use up the input.
    for (size_t i = 0; i <= typed.size(); i++) {
        qd::ui::next_key(*state);
        check(state->keys.key_buffer.size() <= qd::ui::kKeyBufferBytes);
        if (state->keys.input_ended) break;
    }
    check(state->keys.input_ended || !qd::ui::key_waiting(*state));
    dos::clear_script();
    return 0;
}
