// A small full-screen program on the project's own screen and keyboard code,
// for the end-to-end tests and the benchmark: a double-line box, umlauts and
// styled text, and a line showing the keys it received.
//
//   helper_screen_demo pc         PC display; keys through the key reader (codes)
//   helper_screen_demo pc-bytes   PC display; keys as DOS console input bytes (hex)
//   helper_screen_demo dense      PC display filled like a list screen
//   helper_screen_demo terminal   terminal mode with a VT100 profile
//   helper_screen_demo pause      PC display; shows "Bitte warten" during a pause
//                                 of a second, then "Fertig", then reads keys
// 'q' ends the program (code 0); 'x' changes one cell (row 16, column 40).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/terminal_profile.h"
#include "ui/ui_state.h"

namespace {

// Code page 437 bytes of the texts.
const std::string kGreeting = "Gr\x81\xE1" "e aus K\x94ln: \x84\x94\x81\x8E\x99\x9A\xE1";

// A VT100 profile: keys on lines 1-20 (CR alone), Esc as the separator byte
// so that line 21 is a lone Esc, ten control strings, the tail with '~'.
std::string vt100_profile() {
    const char* keys[20] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~",
                            "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[H", "\x1b[F", "\x1b[5~", "\x1b[6~",
                            "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~"};
    std::string p;
    for (const char* k : keys) p += std::string(k) + "\r";
    p += "\x1b";
    const char* controls[10] = {"", "\x1b[", ";", "H", "\x1b[0m", "\x1b[7m", "", "", "\x1b[K", "\x1b[0m"};
    for (const char* c : controls) p += std::string(c) + "\r";
    p += "~\x1b[0m\x1b[2J\x1b[H~\x1b[2J\x1b[H~";
    p += std::string("\x01\x00\x19\x00\x00\x00", 6);
    p += "~";
    return p;
}

void load_profile(qd::ui::UiState& ui, const std::string& bytes) {
    size_t n = std::min<size_t>(bytes.size(), qd::ui::kProfileBytes);
    std::memcpy(ui.profile.bytes, bytes.data(), n);
    ui.profile.length = static_cast<uint16_t>(n);
    if (!qd::ui::parse_profile_bytes(ui.profile, ui)) {
        std::fprintf(stderr, "profile refused\n");
        dos::terminate(2);
    }
}

void draw_box(qd::ui::UiState& ui, int top, int left, int bottom, int right, int style) {
    std::string line(static_cast<size_t>(right - left + 1), '\xCD');
    line.front() = '\xC9';
    line.back() = '\xBB';
    qd::ui::show_text(ui, 0, top, left, 80, line, style);
    line.front() = '\xC8';
    line.back() = '\xBC';
    qd::ui::show_text(ui, 0, bottom, left, 80, line, style);
    std::string side = "\xBA" + std::string(static_cast<size_t>(right - left - 1), ' ') + "\xBA";
    for (int r = top + 1; r < bottom; ++r) qd::ui::show_text(ui, 0, r, left, 80, side, style);
}

void draw_screen(qd::ui::UiState& ui, bool dense) {
    qd::ui::clear_screen(ui);
    qd::ui::show_text(ui, 0, 1, 0, 80, std::string("  Bildschirmprobe") + std::string(63, ' '), 3);
    draw_box(ui, 2, 10, 8, 59, 0);
    qd::ui::show_text(ui, 0, 4, 12, 80, kGreeting, 1);
    qd::ui::show_text(ui, 0, 10, 10, 80, "Warnung", 4);
    qd::ui::show_text(ui, 0, 11, 10, 80, "Invers", 5);
    qd::ui::show_text(ui, 0, 12, 10, 80, "Unterstrichen", 6);
    qd::ui::show_text(ui, 0, 13, 10, 80, "Blinkend", 11);
    qd::ui::show_text(ui, 0, 14, 10, 80, "Hell", 7);
    if (dense) {
        for (int r = 4; r <= 20; ++r) {
            char text[81];
            std::snprintf(text, sizeof text, " %4d  C:\\TEXTE\\BRIEF%04d.TXT   %6d Bytes   12.03.1994  %c%c ",
                          r * 37, r, r * 1234, r % 3 ? ' ' : '\xFE', r % 5 ? ' ' : '\x10');
            qd::ui::show_text(ui, 0, r, 0, 80, std::string(text) + std::string(80 - std::strlen(text), ' '),
                          r % 2 ? 0 : 2);
        }
    }
    qd::ui::show_text(ui, 0, 22, 0, 80, "Tasten:", 10);
    qd::ui::set_cursor(ui, 0, 20);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "pc";
    dos::configure(dos::load_settings());
    dos::set_key_source(dos::host_keyboard());
    dos::console_write("Zeile vor dem Bildschirm\r\n");

    static qd::ui::UiState ui;
    qd::ui::detect_adapter(ui);
    const uint16_t colors[4] = {0x1E1F, 0x704F, 0x0E01, 0x3B2A};
    qd::ui::set_colors(ui, colors);
    bool terminal = mode == "terminal";
    load_profile(ui, terminal ? vt100_profile() : qd::ui::built_in_profile());
    qd::ui::choose_display(ui, 1);
    if (terminal) {
        dos::keyboard_mode(dos::KeyboardMode::kTerminal);
        qd::ui::send_init_string(ui);
        qd::ui::show_text(ui, 0, 4, 9, 80, "Normal " + kGreeting, 0);
        qd::ui::show_text(ui, 0, 5, 9, 80, "Hervorgehoben", 1);
        draw_box(ui, 7, 9, 9, 30, 0);
        qd::ui::show_text(ui, 0, 22, 0, 80, "Tasten:", 0);
    } else {
        qd::ui::set_display_mode(ui, ui.display.color_adapter ? 3 : 7);
        draw_screen(ui, mode == "dense");
    }
    if (mode == "pause") {
        // No key is read here: the pause alone has to bring the text to the screen.
        qd::ui::show_text(ui, 0, 18, 10, 80, "Bitte warten", 0);
        for (int i = 0; i < 20; ++i) dos::idle(5);
        qd::ui::show_text(ui, 0, 18, 10, 80, "Fertig      ", 0);
    }

    std::string log;
    bool flip = false;
    for (;;) {
        int key;
        if (mode == "pc-bytes") {
            key = dos::console_read();
            if (key < 0) break;
        } else {
            key = qd::ui::next_key(ui);
        }
        if (key == 'q') break;
        if (key == 'x') {
            flip = !flip;
            qd::ui::show_text(ui, 0, 16, 40, 1, flip ? "B" : "A", 0);
            qd::ui::set_cursor(ui, 0, 20);
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, mode == "pc-bytes" ? " %02X" : " %d", key);
        log += code;
        if (log.size() > 70) log.erase(0, log.size() - 70);
        qd::ui::show_text(ui, 0, 22, 8, 72, log, terminal ? 0 : 10);
        qd::ui::set_cursor(ui, 0, 20);
    }
    if (terminal) {
        dos::console_write(ui.profile.control[10]);
        qd::ui::send_reset_string(ui);
    } else {
        qd::ui::set_display_mode(ui, ui.display.color_adapter ? 3 : 7);
    }
    dos::terminate(0);
}
