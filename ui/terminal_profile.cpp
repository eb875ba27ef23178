#include "ui/terminal_profile.h"

#include <algorithm>
#include <cstring>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "ui/ui_state.h"
#include "ui/messages.h"

namespace qd::ui {

namespace {

constexpr uint8_t kCr = 13;

void set_bytes(TerminalProfile& p, std::string_view bytes) {
    p.length = static_cast<uint16_t>(std::min<size_t>(bytes.size(), kProfileBytes));
    std::memcpy(p.bytes, bytes.data(), p.length);
}

void use_built_in(TerminalProfile& p) {
    set_bytes(p, built_in_profile());
    p.built_in = true;
}

// Position just after the n-th CR from `from`, or -1 when there are fewer.
int after_crs(const TerminalProfile& p, int from, int n) {
    int pos = from;
    for (int i = 0; i < n; i++) {
        while (pos < p.length && p.bytes[pos] != kCr) pos++;
        if (pos >= p.length) return -1;
        pos++;
    }
    return pos;
}

}  // namespace

std::string built_in_profile() {
    // The extended keys of the PC keyboard, as DOS gives them: NUL and the scan code.
    static const uint8_t scan[20] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,
                                     0x47, 0x4F, 0x49, 0x51, 0x48, 0x50, 0x4B, 0x4D, 0x52, 0x53};
    std::string p;
    for (uint8_t s : scan) {
        p += '\0';
        p += static_cast<char>(s);
        p += '\r';
    }
    // Separator LF; key line 21 is then the LF alone (Ctrl-J stays itself).
    p += '\n';
    for (int i = 0; i < kControlStrings; i++) p += "\r\n";
    // Tail: empty reset and initialisation strings; direct video, row first, 25 rows.
    p += "~~~";
    p += std::string("\0\0\x19\0\0\0", 6);
    p += '~';
    return p;
}

bool parse_profile_bytes(TerminalProfile& p, UiState& ui) {
    // Key lines 1-21: CR alone separates them, so the byte after each CR
    // (a LF in a file with CR LF line ends) begins the next.
    int pos = 0;
    for (int line = 1; line <= kKeyLines; line++) {
        int end = pos;
        while (end < p.length && p.bytes[end] != kCr) end++;
        if (end >= p.length) return false;
        p.key_line[line].assign(reinterpret_cast<const char*>(p.bytes + pos), end - pos);
        pos = end + 1;
    }
    int line21 = after_crs(p, 0, 20);
    if (line21 < 0 || line21 + 1 > p.length) return false;
    line21 += 1;   // the separator byte
    int tail = after_crs(p, line21, kControlStrings);
    if (tail < 0) return false;
    // The text of lines 21-30 ends at the byte after the tenth CR, which the
    // table scan takes as its Ctrl-Z: the bound stands in for it.
    TextTable& table = ui.tables[2];
    scan_text(table, p.bytes + line21, static_cast<uint32_t>(tail - line21));
    for (int i = 1; i <= kControlStrings; i++) {
        std::string s = fetch_line(table, i, false, 0);
        if (s == kMissingLine) s.clear();
        if (s.size() > kControlStringLength) s.resize(kControlStringLength);
        p.control[i] = s;
    }
    // The four delimiters of the tail, found from the end.
    if (p.length < 1) return false;
    p.delimiter = p.bytes[p.length - 1];
    int found[4] = {p.length - 1, -1, -1, -1};
    int at = p.length - 2;
    for (int k = 1; k < 4; k++) {
        while (at >= tail && p.bytes[at] != p.delimiter) at--;
        if (at < tail) return false;
        found[k] = at--;
    }
    // Six parameter bytes must lie between the second-last and the last delimiter.
    if (found[0] - found[1] - 1 < 6) return false;
    for (int i = 1; i <= 6; i++) p.parameter[i] = p.bytes[found[1] + i];
    p.init_start = static_cast<uint16_t>(found[2] + 1);
    p.init_length = static_cast<uint16_t>(found[1] - found[2] - 1);
    p.reset_start = static_cast<uint16_t>(found[3] + 1);
    p.reset_length = static_cast<uint16_t>(found[2] - found[3] - 1);
    return true;
}

qd::Status read_terminal_profile(qd::FrameState& fs, UiState& ui, std::string_view index_path) {
    TerminalProfile& p = ui.profile;
    p = TerminalProfile{};
    std::string name = qd::file_in(index_path, qd::kTerminalProfileName);
    qd::OpenFile h;
    if (qd::fl_open(fs, name, dos::kRead | dos::kDenyNone, h) != qd::kStatusOk) {
        use_built_in(p);
        return qd::kStatusReported;
    }
    uint16_t got = 0;
    qd::Status read = qd::fl_read(fs, h, p.bytes, kProfileBytes, got);
    qd::Status closed = h.close();
    if (read != qd::kStatusOk || closed != qd::kStatusOk) {
        p = TerminalProfile{};
        use_built_in(p);
        return qd::kStatusReported;
    }
    p.length = got;
    return qd::kStatusOk;
}

void report_unusable_profile(qd::FrameState& fs) {
    qd::ui::report_file_error(fs, qd::kFileMissingOrDamaged, qd::kReportKeepsRow24, qd::kReportToOutput,
                          qd::kReportGoesOn, qd::kTerminalProfileName);
}

qd::Status parse_terminal_profile(qd::FrameState& fs, UiState& ui) {
    if (parse_profile_bytes(ui.profile, ui)) return qd::kStatusOk;
    report_unusable_profile(fs);
    ui.profile = TerminalProfile{};
    use_built_in(ui.profile);
    parse_profile_bytes(ui.profile, ui);
    return qd::kStatusReported;
}

qd::Status load_terminal_profile(qd::FrameState& fs, UiState& ui, std::string_view index_path) {
    qd::Status st = read_terminal_profile(fs, ui, index_path);
    if (st != qd::kStatusOk) report_unusable_profile(fs);
    parse_terminal_profile(fs, ui);
    return st;
}

std::string_view init_string(const TerminalProfile& p) {
    return {reinterpret_cast<const char*>(p.bytes + p.init_start), p.init_length};
}

std::string_view reset_string(const TerminalProfile& p) {
    return {reinterpret_cast<const char*>(p.bytes + p.reset_start), p.reset_length};
}

void send_init_string(const UiState& ui) {
    std::string_view s = init_string(ui.profile);
    if (!s.empty()) dos::console_write(s);
}

void send_reset_string(const UiState& ui) {
    std::string_view s = reset_string(ui.profile);
    if (!s.empty()) dos::console_write(s);
}

}  // namespace qd::ui
