// An installation for the G and D screens, driven in-process: drive C: on a
// fresh temporary directory, the program directory C:\QD with its templates,
// register and batch files, screen texts whose line n reads "L<n>", scripted
// keys, and a record of every text the screen showed while it waited.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/batch_files.h"
#include "setup/sub_index_list.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/decisions.h"

namespace setuptest {

namespace fsys = std::filesystem;
using qd::store::Cw;

// Keys typed one at a time; every look at the keyboard (the waits poll it)
// records what the screen shows, so texts shown for a moment are seen too.
class ScreenWatcher : public dos::KeySource {
public:
    explicit ScreenWatcher(std::string keys) : keys_(keys.begin(), keys.end()) {}
    int read() override {
        look();
        if (keys_.empty()) return -1;
        int b = static_cast<unsigned char>(keys_.front());
        keys_.pop_front();
        return b;
    }
    bool waiting() override {
        look();
        return false;
    }
    // Row texts (trailing blanks dropped) in the order they appeared.
    std::vector<std::pair<int, std::string>> seen;
    bool saw(int row, const std::string& text) const {
        for (const auto& [r, t] : seen)
            if (r == row && t.find(text) != std::string::npos) return true;
        return false;
    }
    size_t keys_left() const { return keys_.size(); }

private:
    void look() {
        for (int row = 0; row < 25; ++row) {
            std::string t = dos::video_row_text(row);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (t.empty() || last_[row] == t) continue;
            last_[row] = t;
            seen.push_back({row, t});
        }
    }
    std::deque<char> keys_;
    std::string last_[25];
};

// A control record whose bytes differ from offset to offset.
inline qd::store::ControlRecord pattern_record(uint8_t seed) {
    qd::store::ControlRecord r;
    for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
    return r;
}

inline std::string record_bytes(const qd::store::ControlRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

inline qd::store::ControlRecord record_of(const std::string& bytes) {
    qd::store::ControlRecord r;
    qd::store::cr_fill(r, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return r;
}

// Files an index list copies from the program directory, each with its own bytes.
inline const std::vector<std::string>& copied_names() {
    static const std::vector<std::string> names = {
        "qdn.qdx", "qdfields.qdx", "qdmacros.qdx", "qdusword.qdx", "qd15.qdx", "qd16.qdx",
        "qd5.qdx", "qd6.qdx",      "qd7a.qdx",     "qd9.qdx",      "qdcscr.qdx", "qdmap1.qdx"};
    return names;
}

inline std::string contents_of(const std::string& name) {
    std::string s = "contents of " + name + "\r\n";
    // Long enough to take several 1000-byte blocks.
    while (s.size() < 1200) s += s;
    return s;
}

class IndexListTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = qdtest::test_settings(root);
        restart();
        make_program_dir();
    }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }

    // The installation laid out anew, for the next case of a table: the
    // derived fixture's own set-up included.
    void afresh() {
        TearDown();
        fsys::remove_all(root.path());
        fsys::create_directories(root.path());
        SetUp();
    }

    void restart() {
        dos::configure(settings);
        dos::select_drive(2);
        dos::change_dir("C:\\");
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
        ui = std::make_unique<qd::ui::UiState>();
        qd::ui::detect_adapter(*ui);
        fs = qd::FrameState{};
        fs.decisions = &qd::ui::utility_decisions();
        qd::load_standard_messages(fs);
        screen_text.clear();
        for (int n = 1; n <= 400; ++n) screen_text += "L" + std::to_string(n) + "\r\n";
        screen_text += '\x1a';
        qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(screen_text.data()),
                       static_cast<uint32_t>(screen_text.size()));
        fs.console_mode = false;
        fs.screen = &ui->port;
    }

    // C:\QD: the program directory and its own index list.
    void make_program_dir() {
        template_record = pattern_record(11);
        qdtest::write_file(qd / "qds1.qdx", record_bytes(template_record));
        for (const std::string& n : copied_names()) qdtest::write_file(qd / n, contents_of(n));
        qdtest::write_file(qd / "qdh1.qdx", contents_of("qdh1.qdx"));
        qdtest::write_file(qd / "qdh2.qdx", contents_of("qdh2.qdx"));
        qdtest::write_file(qd / "qd12.qdx", contents_of("qd12.qdx"));
        qdtest::write_file(qd / "qd13.qdx", std::string(64, '\0'));
        qdtest::write_file(qd / "qd1.qdx", record_bytes(pattern_record(5)));
        qdtest::write_file(qd / "qd8.qdx", "c:\\qd\\\r\n");
        for (const char* f : qd::kBatchFileNames)
            qdtest::write_file(qd / f, qd::store::short_form(qd::store::Variant::L, f, "c:\\qd"));
        ss.selected_path = "c:\\qd\\";
        ss.current_path = "c:\\qd\\";
        ss.working = pattern_record(5);
        qd::store::cr_set(ss.working, Cw::control_word, 0x0041);   // network mode off
        ss.reference = ss.working;
    }

    // An index list of the installation at C:\<name> with full-form batch files.
    void make_index_list(const std::string& name, const std::string& program = "c:\\qd") {
        fsys::path d = root.path() / name;
        qdtest::write_file(d / "qd1.qdx", record_bytes(pattern_record(21)));
        qdtest::write_file(d / "qd6.qdx", "profile");
        qdtest::write_file(d / "qd7a.qdx", "");
        qdtest::write_file(d / "qd12.qdx", contents_of(name + " users"));
        qdtest::write_file(d / "qd3.qdx", "register");
        std::string dos_dir = "c:\\" + name;
        for (const char* f : qd::kBatchFileNames)
            qdtest::write_file(d / f, qd::store::full_form(qd::store::Variant::L, f, program, dos_dir));
        std::string reg = qdtest::read_file(qd / "qd8.qdx");
        qdtest::write_file(qd / "qd8.qdx", reg + dos_dir + "\\\r\n");
    }

    void type(const std::string& keys) {
        watcher = std::make_unique<ScreenWatcher>(keys);
        dos::set_key_source(watcher.get());
    }

    qd::setup::IndexListEnv env() { return qd::setup::IndexListEnv{fs, *ui, ss}; }

    qdtest::TempDir root;
    dos::Settings settings;
    fsys::path qd = root.path() / "QD";
    std::string screen_text;
    std::unique_ptr<qd::ui::UiState> ui;
    qd::FrameState fs;
    qd::store::StoreState ss;
    qd::store::ControlRecord template_record;
    std::unique_ptr<ScreenWatcher> watcher;
};

}  // namespace setuptest
