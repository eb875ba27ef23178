// A fresh machine (headless display, virtual clock), frame state and user
// interface state for one test, and a builder of terminal profiles.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/decisions.h"
#include "ui/ui_state.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { start(qdtest::test_settings(root)); }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }
    void start(const dos::Settings& s) {
        dos::configure(s);
        dos::clear_script();
        dos::select_drive(2);
        dos::change_dir("C:\\");
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
        ui = std::make_unique<qd::ui::UiState>();
        fs.decisions = &qd::ui::utility_decisions();
        qd::ui::detect_adapter(*ui);
        qd::load_standard_messages(fs);
    }
    // Parses profile bytes into the state (the test fails when they are refused).
    void use_profile(const std::string& bytes) {
        ui->profile = qd::ui::TerminalProfile{};
        ASSERT_LE(bytes.size(), qd::ui::kProfileBytes);
        std::copy(bytes.begin(), bytes.end(), ui->profile.bytes);
        ui->profile.length = static_cast<uint16_t>(bytes.size());
        ASSERT_TRUE(qd::ui::parse_profile_bytes(ui->profile, *ui));
        qd::ui::choose_display(*ui, 0);
    }

    qdtest::TempDir root;
    qd::FrameState fs;
    std::unique_ptr<qd::ui::UiState> ui;
};

// The bytes of a profile: 20 key definitions (CR after each), the separator
// byte, ten control strings with `line_end`, then the tail with `delimiter`.
struct ProfileSpec {
    std::vector<std::string> keys = std::vector<std::string>(20);
    char separator = '\n';
    std::vector<std::string> controls = std::vector<std::string>(10);
    std::string line_end = "\r\n";
    std::string reset, init;
    std::string parameters = std::string(6, '\0');
    char delimiter = '~';
    std::string tail_prefix;
};

inline std::string build_profile(const ProfileSpec& s) {
    std::string p;
    for (const std::string& k : s.keys) p += k + "\r";
    p += s.separator;
    for (size_t i = 0; i < s.controls.size(); i++) {
        p += s.controls[i];
        // The tenth CR ends line 30; the table takes its line end from there.
        p += i + 1 < s.controls.size() ? s.line_end : std::string("\r");
    }
    p += s.tail_prefix;
    p += s.delimiter + s.reset + s.delimiter + s.init + s.delimiter + s.parameters + s.delimiter;
    return p;
}

// A VT100 terminal: Esc sequences for the keys, the separator Esc (so key
// line 21 is a lone Esc), ANSI control strings, terminal mode, 24 rows.
// Help (definition 9) is Ctrl-A h, a sequence that does not begin with Esc.
inline ProfileSpec vt100_spec() {
    ProfileSpec s;
    s.keys = {"\x1bOP",  "\x1bOQ",  "\x1bOR",  "\x1bOS",  "\x1b[15~", "\x1b[17~", "\x1b[18~",
              "\x1b[19~", "\x01h",  "\x1b[21~", "\x1b[H", "\x1b[F",  "\x1b[5~",  "\x1b[6~",
              "\x1b[A",  "\x1b[B",  "\x1b[D",  "\x1b[C",  "\x1b[2~", "\x1b[3~"};
    s.separator = '\x1b';
    s.controls = {"", "\x1b[", ";", "H", "\x1b[0m", "\x1b[7m", "", "", "\x1b[K", "\x1b[2J"};
    s.line_end = "\r";
    s.reset = "\x1b" "c";
    s.init = "\x1b[?7l";
    s.parameters = std::string("\x01\x00\x18\x00\x00\x00", 6);
    return s;
}

// A key source of key presses: the bytes of one press are waiting together,
// the next press only once they are read. It counts its reads and can look
// at the screen before each press.
class CountingKeys : public dos::KeySource {
public:
    explicit CountingKeys(std::vector<std::string> presses) : presses_(presses.begin(), presses.end()) {}
    int read() override {
        while (!presses_.empty() && presses_.front().empty()) presses_.pop_front();
        if (presses_.empty()) return -1;
        if (!started_) {
            if (before_press) before_press(press_number);
            started_ = true;
        }
        reads++;
        std::string& press = presses_.front();
        int b = static_cast<unsigned char>(press[0]);
        press.erase(0, 1);
        if (press.empty()) {
            presses_.pop_front();
            started_ = false;
            press_number++;
        }
        return b;
    }
    bool waiting() override { return started_ && !presses_.empty() && !presses_.front().empty(); }
    int reads = 0;
    int press_number = 0;
    std::function<void(int)> before_press;

private:
    std::deque<std::string> presses_;
    bool started_ = false;
};

}  // namespace uitest
