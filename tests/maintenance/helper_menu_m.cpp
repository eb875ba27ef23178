// Menu M's move of an index list as a run of the utility gives it: the
// machine from its environment (QDPC_ settings, the kill hook too), a
// headless screen, and SOURCE and TARGET typed at the move's two questions.
// Exits 0 when the move ran to its end (whatever it showed).
//   maintenance_helper_menu_m SOURCE TARGET
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/move_index_list.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/store_state.h"
#include "ui/decisions.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace {

class TypedKeys : public dos::KeySource {
public:
    explicit TypedKeys(std::string keys) : keys_(std::move(keys)) {}
    int read() override {
        if (keys_.empty()) return -1;
        int b = static_cast<unsigned char>(keys_[0]);
        keys_.erase(0, 1);
        return b;
    }
    bool waiting() override { return !keys_.empty(); }

private:
    std::string keys_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    dos::configure(dos::load_settings());
    dos::set_video_output(dos::VideoOutput::kHeadless);
    dos::video_reset();
    dos::select_drive(2);
    dos::change_dir("C:\\");
    TypedKeys keys(std::string(argv[1]) + "\r" + argv[2] + "\r");
    dos::set_key_source(&keys);
    qd::FrameState fs;
    fs.decisions = &qd::ui::utility_decisions();
    qd::load_standard_messages(fs);
    qd::ui::UiState ui;
    qd::ui::detect_adapter(ui);
    std::string profile = qd::ui::built_in_profile();
    std::copy(profile.begin(), profile.end(), ui.profile.bytes);
    ui.profile.length = static_cast<uint16_t>(profile.size());
    if (!qd::ui::parse_profile_bytes(ui.profile, ui)) return 3;
    qd::ui::choose_display(ui, 0);
    // The files a move leaves do not depend on its wording: line n reads "T<n>".
    std::string texts;
    for (int n = 1; n <= 400; ++n) texts += "T" + std::to_string(n) + "\r\n";
    texts += '\x1a';
    qd::ui::index_text(ui, 1, reinterpret_cast<const uint8_t*>(texts.data()), static_cast<uint32_t>(texts.size()));
    fs.console_mode = false;
    fs.screen = &ui.port;
    qd::store::StoreState ss;
    ss.selected_path = "c:\\";
    qd::maintenance::move_index_list(fs, ui, ss);
    dos::set_key_source(nullptr);
    return 0;
}
