// An installation for the user and group editor: the main index list C:\QD
// (the program directory its qds.bat names) and sub index lists C:\A, C:\B
// whose qds.bat name C:\QD too, every one with its own users list, and the
// register C:\QD\qd8.qdx listing them. The screen text table reads "#n" on
// line n, so a test sees which line a screen shows; the keyboard remembers
// every screen shown while the program waited.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "store/users_file.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "users/user_group_editor.h"

namespace editortest {

namespace fsys = std::filesystem;

inline std::string screen_now() {
    std::string s;
    for (int r = 0; r < dos::kScreenRows; r++) s += dos::video_row_text(r) + "\n";
    return s;
}

inline std::string row_of(const std::string& screen, int row) {
    size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; r++) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
}

// Keys one byte at a time; none is ever waiting, so every timed wait runs
// out and every message is on the screen while the program polls.
class WatchingKeys : public dos::KeySource {
public:
    int read() override {
        look();
        at_read.push_back(screens.back());
        if (bytes_.empty()) return -1;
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
    // Whether some screen had `text` on `row`.
    bool was_shown_on(int row, const std::string& text) const {
        for (const std::string& s : screens)
            if (row_of(s, row).find(text) != std::string::npos) return true;
        return false;
    }
    size_t left() const { return bytes_.size(); }
    std::vector<std::string> screens;
    std::vector<std::string> at_read;   // the screen when each key was asked for

private:
    void look() {
        std::string s = screen_now();
        if (screens.empty() || screens.back() != s) screens.push_back(s);
    }
    std::deque<char> bytes_;
};

struct UserSpec {
    std::string name;
    std::vector<uint8_t> groups;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        qd::ui::detect_adapter(ui_state);
        qd::load_standard_messages(fs);
        screen_text = numbered_lines();
        qd::ui::index_text(ui_state, 1, reinterpret_cast<const uint8_t*>(screen_text.data()),
                       static_cast<uint32_t>(screen_text.size()));
        const uint16_t colors[4] = {0x7007, 0x0707, 0x0707, 0x0707};
        qd::ui::set_colors(ui_state, colors);
        qd::ui::setup_full_screen(fs, ui_state);
        fs.console_mode = false;
        make_list("QD", "c:\\qd\\", {"chef", "Alle"});
        make_list("A", "c:\\a\\", {"chef", "Alle"});
        write_register({"c:\\qd\\", "c:\\a\\"});
        open_list("c:\\qd\\");
        dos::set_key_source(&keys);
    }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }

    static std::string numbered_lines() {
        std::string t;
        for (int n = 1; n <= 400; n++) t += "#" + std::to_string(n) + "\r\n";
        return t + "\x1A";
    }

    // An index list in C:\<dir> with administrator admin_and_group[0], who is
    // its one user, a member of the one group admin_and_group[1].
    void make_list(const std::string& dir, const std::string& path, const std::vector<std::string>& admin_and_group) {
        fsys::path d = root.path() / dir;
        std::string rec(200, '\0');
        rec[60] = 12;                              // rel_no
        rec[62] = 0x07, rec[63] = 0x70;            // color1
        rec[72] = 'j', rec[73] = 'J';              // yesvalue
        rec[76] = 0x48;                            // control_word: network mode
        qdtest::write_file(d / "qd1.qdx", rec);
        qdtest::write_file(d / "qd6.qdx", "profile");
        qdtest::write_file(d / "qd7a.qdx", "");
        qdtest::write_file(d / "qd13.qdx", "");
        if (dir == "QD") qdtest::write_file(d / "qds.bat", "qdsearch c:\\qd\\ c:\\qd\\\r\n");
        else
            qdtest::write_file(d / "qds.bat", "c:\r\ncd c:\\qd\r\nqdsearch " + path + " c:\\qd\\\r\nc:\r\ncd " +
                                                  path.substr(0, path.size() - 1));
        set_users(dir, admin_and_group[0], {{admin_and_group[0], {1}}}, {admin_and_group[1]});
    }
    void set_users(const std::string& dir, const std::string& admin, const std::vector<UserSpec>& users,
                   const std::vector<std::string>& groups) {
        qd::store::UsersFile f;
        f.administrator = admin;
        for (const UserSpec& u : users) f.users.push_back({u.name, u.groups});
        f.groups = groups;
        std::string bytes;
        ASSERT_TRUE(qd::store::encode_users_file(f, bytes));
        qdtest::write_file(root.path() / dir / "qd12.qdx", bytes);
    }
    qd::store::UsersFile users_of(const std::string& dir) {
        qd::store::UsersFile f;
        EXPECT_TRUE(qd::store::decode_users_file(qdtest::read_file(root.path() / dir / "qd12.qdx"), f)) << dir;
        return f;
    }
    std::string users_bytes(const std::string& dir) { return qdtest::read_file(root.path() / dir / "qd12.qdx"); }
    // The group numbers of `user` in `dir`; "missing" when the user is not there.
    std::vector<int> groups_of(const std::string& dir, const std::string& user) {
        for (const auto& u : users_of(dir).users)
            if (u.name == user) return std::vector<int>(u.groups.begin(), u.groups.end());
        return {-1};
    }
    void write_register(const std::vector<std::string>& lines) {
        std::string b;
        for (const std::string& l : lines) b += l + "\r\n";
        qdtest::write_file(root.path() / "QD" / "qd8.qdx", b);
    }
    char letter(const std::string& dir) {
        for (const auto& e : fsys::directory_iterator(root.path() / dir)) {
            std::string n = e.path().filename().string();
            if (n.size() == 8 && n.rfind("qd7", 0) == 0 && n.substr(4) == ".qdx") return n[3];
        }
        return '?';
    }
    void set_letter(const std::string& dir, char l) {
        fsys::rename(root.path() / dir / (std::string("qd7") + letter(dir) + ".qdx"),
                     root.path() / dir / (std::string("qd7") + l + ".qdx"));
    }
    // The editor works on `path` as the selected index list.
    void open_list(const std::string& path) {
        ss.selected_path = path;
        ss.current_path = path;
        ASSERT_EQ(qd::store::read_control_record(fs, path, ss.working), qd::store::RecordResult::kOk);
    }
    // The editor with these keys; when they run out it is left as at Esc.
    void run(const std::string& script) {
        ui_state.keys = qd::ui::KeyReader{};   // the previous run's end of input is over
        keys.screens.clear();
        keys.at_read.clear();
        keys.type(script);
        qd::users::user_group_editor(fs, ui_state, ss);
    }
    static std::string message(qd::Msg m) {
        std::string t = qd::fetch_message(90, m);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }

    qdtest::TempDir root;
    qd::FrameState fs;
    qd::ui::UiState ui_state;
    qd::store::StoreState ss;
    std::string screen_text;
    WatchingKeys keys;
};

}  // namespace editortest
