// A machine with one index list (C:\IDX) for the configuration screens: its
// control record read into the working copy, a screen text table whose line
// n reads "#n" (so a test sees which line a screen shows), and a keyboard
// that remembers every screen the program showed while it waited.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "setup/config_common.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace configtest {

inline std::string screen_now() {
    std::string s;
    for (int r = 0; r < dos::kScreenRows; r++) s += dos::video_row_text(r) + "\n";
    return s;
}

// Keys one byte at a time; none is ever waiting, so every timed wait runs
// out and every message is on the screen while the program polls.
class WatchingKeys : public dos::KeySource {
public:
    int read() override {
        look();
        if (bytes_.empty()) return -1;
        reads++;
        int b = static_cast<unsigned char>(bytes_.front());
        bytes_.pop_front();
        return b;
    }
    bool waiting() override {
        look();
        return false;
    }
    void type(const std::string& keys) { bytes_.insert(bytes_.end(), keys.begin(), keys.end()); }
    bool was_shown(const std::string& text) const {
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    size_t left() const { return bytes_.size(); }
    int reads = 0;
    std::vector<std::string> screens;

private:
    void look() {
        std::string s = screen_now();
        if (screens.empty() || screens.back() != s) screens.push_back(s);
    }
    std::deque<char> bytes_;
};

inline void put_word(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

class ConfigTest : public ::testing::Test {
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
        qd::ui::detect_adapter(*ui);
        qd::load_standard_messages(fs);
        screen_text = numbered_lines();
        qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(screen_text.data()),
                       static_cast<uint32_t>(screen_text.size()));
        record = std::string(200, '\0');
        for (size_t i = 144; i < 200; i++) record[i] = static_cast<char>(i);   // kept area
        put_word(record, 60, 2);                 // rel_no
        put_word(record, 62, 0x7007);            // color1
        put_word(record, 64, 0x1F2E);            // color2
        put_word(record, 72, 0x4A6A);            // yesvalue j J
        put_word(record, 48, 32);                // memsiz
        put_word(record, 114, 0x0150);           // wordwrap 80, high byte kept
        put_word(record, 112, 0x1234);           // features
        record[118] = '(';
        record[119] = ')';
        record[120] = '*';
        record[121] = 0x55;                      // wildcard high byte kept
        record[126] = '#';                       // special entry 1
        write_index_file("qd1.qdx", record);
        write_index_file("qd7a.qdx", "");
        ss.selected_path = "C:\\IDX\\";
        ss.program_dir = "C:\\PROG\\";
        std::filesystem::create_directories(root.path() / "PROG");
        reload();
        dos::set_key_source(&keys);
    }

    // Line n reads "#n", the lines that carry a number directive "#n %..";
    // line 153 ends in a blank, as the kit's does.
    static std::string numbered_lines() {
        std::string t;
        for (int n = 1; n <= 400; n++) {
            t += "#" + std::to_string(n);
            if (n == 272 || n == 255) t += " %2d";
            if (n == 271) t += " %3dK";
            if (n == 296) t += " %3d";
            if (n == 153) t += " ";   // a file name follows it, after the line's own blank
            t += "\r\n";
        }
        return t + "\x1A";
    }

    void write_index_file(const std::string& name, const std::string& bytes) {
        qdtest::write_file(root.path() / "IDX" / name, bytes);
    }
    std::string index_file(const std::string& name) { return qdtest::read_file(root.path() / "IDX" / name); }
    std::string disk_record() { return index_file("qd1.qdx"); }
    void reload() {
        ASSERT_EQ(qd::store::read_control_record(fs, ss.selected_path, ss.working), qd::store::RecordResult::kOk);
        const uint16_t colors[4] = {qd::store::cr_get(ss.working, qd::store::Cw::color1),
                                    qd::store::cr_get(ss.working, qd::store::Cw::color2), 0x0707, 0x0707};
        qd::ui::set_colors(*ui, colors);
    }
    // Another program switches the state letter.
    void set_state_letter(char letter) {
        std::filesystem::path dir = root.path() / "IDX";
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("qd7", 0) == 0) std::filesystem::remove(e.path());
        qdtest::write_file(dir / (std::string("qd7") + letter + ".qdx"), "");
    }
    uint16_t word(qd::store::Cw w) { return qd::store::cr_get(ss.working, w); }
    static uint16_t disk_word(const std::string& rec, qd::store::Cw w) {
        size_t o = qd::store::word_offset(w);
        return static_cast<uint16_t>(static_cast<uint8_t>(rec[o]) | (static_cast<uint8_t>(rec[o + 1]) << 8));
    }

    qdtest::TempDir root;
    qd::FrameState fs;
    qd::ui::UiState ui_state;
    qd::ui::UiState* ui = &ui_state;
    qd::store::StoreState ss;
    std::string screen_text;
    std::string record;
    WatchingKeys keys;
    qd::setup::ConfigEnv env{fs, ui_state, ss, {}};
};

}  // namespace configtest
