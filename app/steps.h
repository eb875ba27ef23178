// The start-up steps of qdutil over the store, the screen and the user: the
// one implementation of StartupSteps that the utility runs with. A test
// that wants one step otherwise overrides that step.
#pragma once

#include <cstdint>
#include <string>

#include "app/run_context.h"
#include "app/startup.h"
#include "core/status.h"
#include "store/control_record.h"

namespace qd {

class UtilitySteps : public StartupSteps {
public:
    void init_modules(RunContext& rc) override;
    Status identify_user(RunContext& rc) override;
    Status locate_index_list(RunContext& rc, std::string& path) override;
    Status query_state(RunContext& rc, int& state, std::string& message) override;
    store::RecordResult read_control_record(RunContext& rc, uint16_t& rel_no, uint16_t& control_word) override;
    // Completes the removal that states 22 and 25 say was interrupted,
    // through the store's removal. While another run is still in it: status
    // 1 and the message of a list being changed, and nothing is done.
    Status resume_removal(RunContext& rc, int state, std::string& message) override;
    Status read_terminal_profile(RunContext& rc) override;
    void parse_terminal_profile(RunContext& rc, bool profile_read) override;
    Status scan_file_set(RunContext& rc, uint16_t& qd5_paragraphs) override;
    Status reserve_screen_text(RunContext& rc, uint16_t paragraphs, uint16_t& free_paragraphs) override;
    Status load_screen_text(RunContext& rc) override;
    std::string screen_text_line(RunContext& rc, int line) override;
    void send_init_string(RunContext& rc) override;
    void setup_screen(RunContext& rc) override;
    void show_underline_cursor(RunContext& rc) override;
    // In the activity file of the current index list's program directory. A
    // run whose record another workstation took over writes nothing more.
    Status register_activity(RunContext& rc, char letter, bool check_others) override;
    void main_menu(RunContext& rc) override;
    void hide_cursor(RunContext& rc) override;
    void restore_screen(RunContext& rc) override;
    void clear_whole_screen(RunContext& rc) override;
};

}  // namespace qd
