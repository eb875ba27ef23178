// An index list in C:\QD\ of a fresh machine for the list and removal
// screens: control record, file register, state file, and screen text
// table 1 whose line n reads "T<n>", so a test sees which line was shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/decisions.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace mtest {

using qd::store::Cw;

constexpr uint16_t kColor1 = 0x1E07;   // normal 07h, selected 1Eh

// A register record: name (cut to the record by the test that wants more),
// directory and the kept bytes filled so that a rewrite that loses them shows.
inline std::string register_record(const std::string& name, uint8_t length_byte, uint16_t dir = 7) {
    std::string r(21, '\0');
    r[0] = static_cast<char>(length_byte);
    for (size_t i = 0; i < name.size() && i < 13; ++i) r[1 + i] = name[i];
    for (int i = 14; i < 18; ++i) r[i] = static_cast<char>(0xA0 + i);
    r[18] = static_cast<char>(dir & 0xFF);
    r[19] = static_cast<char>(dir >> 8);
    r[20] = '\x5C';
    return r;
}

// "F<k>.TXT" for file number k.
inline std::string file_name(int k) { return "F" + std::to_string(k) + ".TXT"; }

class IndexListTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        std::filesystem::create_directories(dir);
        qdtest::write_file(dir / "qd7a.qdx", "");
        set(Cw::rel_no, 12);
        set(Cw::color1, kColor1);
        set(Cw::yesvalue, 'j' | ('J' << 8));
        set(Cw::files_removed, 5);
        qd::load_standard_messages(rc.frame);
        rc.frame.decisions = &qd::ui::utility_decisions();
        ss.selected_path = "C:\\QD\\";
        ss.state = 1;
        qd::ui::detect_adapter(ui);
        use_profile(qd::ui::built_in_profile());
        for (int n = 1; n <= 120; ++n) screen_text += "T" + std::to_string(n) + "\r\n";
        screen_text += '\x1a';
        qd::ui::index_text(ui, 1, reinterpret_cast<const uint8_t*>(screen_text.data()),
                       static_cast<uint32_t>(screen_text.size()));
    }
    // The full screen is up: messages and file errors go to the screen rows.
    void full_screen() {
        rc.frame.console_mode = false;
        rc.frame.screen = &ui.port;
    }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }

    void use_profile(const std::string& bytes) {
        ui.profile = qd::ui::TerminalProfile{};
        std::copy(bytes.begin(), bytes.end(), ui.profile.bytes);
        ui.profile.length = static_cast<uint16_t>(bytes.size());
        ASSERT_TRUE(qd::ui::parse_profile_bytes(ui.profile, ui));
        qd::ui::choose_display(ui, 0);
    }

    void set(Cw w, uint16_t v) { qd::store::cr_set(ss.working, w, v); }
    uint16_t get(Cw w) const { return qd::store::cr_get(ss.working, w); }

    // Writes the control record and reads it back as start-up does.
    void save_record() {
        qdtest::write_file(dir / "qd1.qdx",
                           std::string(reinterpret_cast<const char*>(ss.working.bytes.data()), 200));
        ASSERT_EQ(qd::store::read_control_record(rc.frame, ss.selected_path, ss.working), qd::store::RecordResult::kOk);
        ss.reference = ss.working;
        uint16_t colors[4] = {get(Cw::color1), get(Cw::color2), get(Cw::color3), get(Cw::color4)};
        qd::ui::set_colors(ui, colors);
    }
    // The register: record k present unless `removed(k)`; fil_exist = count.
    template <class Removed>
    void make_register(int count, Removed removed) {
        std::string bytes;
        for (int k = 1; k <= count; ++k) bytes += register_record(file_name(k), removed(k) ? 0 : file_name(k).size());
        qdtest::write_file(dir / "qd3.qdx", bytes);
        set(Cw::fil_exist, static_cast<uint16_t>(count));
        save_record();
    }
    void make_register(int count) {
        make_register(count, [](int) { return false; });
    }

    uint16_t disk_word(Cw w) const {
        std::string rec = qdtest::read_file(dir / "qd1.qdx");
        size_t at = qd::store::word_offset(w);
        return static_cast<uint16_t>(static_cast<uint8_t>(rec[at]) | (static_cast<uint8_t>(rec[at + 1]) << 8));
    }
    // The length bytes of the register records on disk (0 = marked removed).
    std::vector<int> length_bytes() const {
        std::string r = qdtest::read_file(dir / "qd3.qdx");
        std::vector<int> out;
        for (size_t at = 0; at + 21 <= r.size(); at += 21) out.push_back(static_cast<uint8_t>(r[at]));
        return out;
    }
    std::string state_letter() const {
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.size() == 8 && n.rfind("qd7", 0) == 0) return n.substr(3, 1);
        }
        return "";
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    static std::string row(int r) { return dos::video_row_text(r); }
    // Text of row r from `column`, trailing blanks removed.
    static std::string at(int r, int column, size_t width) {
        std::string s = row(r).substr(column, width);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    qdtest::TempDir root;
    std::filesystem::path dir = root.path() / "QD";
    // What the menu operations get of the run: the frame, and line 46 as
    // start-up kept it for them.
    struct OperationRun {
        qd::FrameState frame;
        std::string line46 = "T46 ";
    } rc;
    qd::ui::UiState ui;
    qd::store::StoreState ss;
    std::string screen_text;
};

// The removal list as 16-bit little-endian file numbers.
inline std::string list_bytes(const std::vector<uint16_t>& numbers) {
    std::string s;
    for (uint16_t k : numbers) {
        s += static_cast<char>(k & 0xFF);
        s += static_cast<char>(k >> 8);
    }
    return s;
}

inline std::vector<uint16_t> list_numbers(const std::string& bytes) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return out;
}

}  // namespace mtest
