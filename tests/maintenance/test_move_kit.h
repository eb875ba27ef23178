// An installation on a fresh machine for the move tests: drive C: and D: on
// temporary directories, a program directory C:\QD that is also an index
// list, an index list C:\ALT with its batch files, the register, and screen
// text table 1 whose line n reads "T<n>". A key source that remembers every
// screen it was asked about, so a message shown only for a pause is seen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/batch_files.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "tests/store/index_fixture.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/decisions.h"

namespace movetest {

namespace fsys = std::filesystem;

class WatchingKeys : public dos::KeySource {
public:
    void type(const std::string& bytes) { pending_ += bytes; }
    int read() override {
        look();
        if (pending_.empty()) return -1;
        int b = static_cast<unsigned char>(pending_[0]);
        pending_.erase(0, 1);
        return b;
    }
    bool waiting() override {
        look();
        return !pending_.empty();
    }
    // Some screen had `text` on row `row`.
    bool shown(int row, const std::string& text) const {
        for (const std::string& r : rows_[row])
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    void look() {
        for (int r = 0; r < 25; ++r) rows_[r].insert(dos::video_row_text(r));
    }

private:
    std::string pending_;
    std::set<std::string> rows_[25];
};

// A row's text right-aligned so that it ends in column 78.
inline std::string ends_in_78(const std::string& text) { return std::string(79 - text.size(), ' ') + text + " "; }

// The files of an index list and their bytes, for comparing before and after.
using Files = std::map<std::string, std::string>;

inline Files files_in(const fsys::path& dir) {
    Files f;
    if (!fsys::is_directory(dir)) return f;
    for (auto& e : fsys::directory_iterator(dir))
        if (e.is_regular_file()) f[e.path().filename().string()] = qdtest::read_file(e.path());
    return f;
}

inline dos::Settings two_drives(const qdtest::TempDir& c, const qdtest::TempDir& d) {
    dos::Settings s = qdtest::test_settings(c);
    s.drives.emplace_back('D', d.str());
    return s;
}

class MoveTest : public ::testing::Test {
protected:
    void SetUp() override { start(two_drives(croot, droot)); }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }
    // (Re)starts the machine with `s` on the same disks, as a new run would.
    void start(const dos::Settings& s) {
        dos::configure(s);
        dos::clear_script();
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
        dos::select_drive(2);
        dos::change_dir("C:\\");
        keys = std::make_unique<WatchingKeys>();
        dos::set_key_source(keys.get());
        fs = qd::FrameState{};
        fs.decisions = &qd::ui::utility_decisions();
        qd::load_standard_messages(fs);
        ui = std::make_unique<qd::ui::UiState>();
        qd::ui::detect_adapter(*ui);
        std::string profile = qd::ui::built_in_profile();
        std::copy(profile.begin(), profile.end(), ui->profile.bytes);
        ui->profile.length = static_cast<uint16_t>(profile.size());
        ASSERT_TRUE(qd::ui::parse_profile_bytes(ui->profile, *ui));
        qd::ui::choose_display(*ui, 0);
        screen_text.clear();
        for (int n = 1; n <= 400; ++n) screen_text += "T" + std::to_string(n) + "\r\n";
        screen_text += '\x1a';
        qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(screen_text.data()),
                       static_cast<uint32_t>(screen_text.size()));
        fs.console_mode = false;
        fs.screen = &ui->port;
        ss = qd::store::StoreState{};
        ss.selected_path = "c:\\qd\\";
        ss.program_dir = "c:\\qd\\";
    }

    // An index list's files with distinct bytes and time words.
    void make_list(const fsys::path& dir, const std::string& dos_dir) {
        std::string rec = qdtest::record_pattern();
        qdtest::put_word(rec, 60, 12);      // rel_no
        qdtest::put_word(rec, 76, 0x0041);  // control_word, no network mode
        qdtest::write_file(dir / "qd1.qdx", rec);
        const std::pair<const char*, size_t> files[] = {
            {"qd0.qdx", 3000}, {"qd2.qdx", 70000}, {"qd3.qdx", 420}, {"qd4.qdx", 90},
            {"qd5.qdx", 1500}, {"qd6.qdx", 300},   {"qd7a.qdx", 0},  {"qdd1.qdx", 512},
            {"qdh17.qdx", 40}, {"qd12.qdx", 64},
        };
        uint16_t time = 0x6001;
        for (auto [name, size] : files) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + size + name[2]) & 0xFF);
            qdtest::write_file(dir / name, bytes);
            ASSERT_TRUE(qdtest::set_dos_time(dos_dir + name, time++, 0x5A21));
        }
    }
    // C:\QD: programs' directory and index list; C:\ALT: an index list
    // started through C:\QD. The register lists both.
    void make_installation() {
        make_list(qd_dir(), "C:\\QD\\");
        make_list(alt_dir(), "C:\\ALT\\");
        qdtest::write_file(qd_dir() / "qd8.qdx", "c:\\qd\\\r\nc:\\alt\\\r\n");
        for (const char* f : qd::kBatchFileNames) {
            qdtest::write_file(qd_dir() / f, qd::store::short_form(qd::store::Variant::L, f, "c:\\qd"));
            qdtest::write_file(alt_dir() / f, qd::store::full_form(qd::store::Variant::L, f, "c:\\qd", "c:\\alt"));
        }
    }

    fsys::path qd_dir() const { return croot.path() / "QD"; }
    fsys::path alt_dir() const { return croot.path() / "ALT"; }
    std::string current_dir() const {
        std::string d;
        dos::get_current_dir(0, d);
        return std::string(1, static_cast<char>('A' + dos::current_drive())) + ":\\" + d;
    }

    qdtest::TempDir croot, droot;
    std::unique_ptr<WatchingKeys> keys;
    qd::FrameState fs;
    std::unique_ptr<qd::ui::UiState> ui;
    qd::store::StoreState ss;
    std::string screen_text;
};

}  // namespace movetest
