/*
 * Answers the core's questions and notices on whichever output is in use: row 0 of the full
 * screen, or the console in console mode or while no screen is set. Each method gets the frame
 * state and picks the output anew, so a caller may switch from console to screen between calls. A
 * busy wait runs through waiting, which shows the text, then pause, then wait_over, which clears
 * the row. Yes/no and retry answers come back as bool, and ended console input counts as a
 * refusal.
 */
#include "ui/decisions.h"

#include <string>

#include "core/frame_state.h"
#include "core/messages.h"
#include "ui/messages.h"
#include "platform/dos.h"

namespace qd::ui {
namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;
constexpr int kBusyStyle = kStyleHighlight;
constexpr int kQuestionStyle = kStyleHighlight;
constexpr int kPromptStyle = kStyleHighlight;
constexpr int kProgressRow = 12;      // the batch files' progress line
constexpr int kProgressColumn = 2;

bool on_screen(const FrameState& fs) { return !fs.console_mode && fs.screen != nullptr; }

// The clock restarts at midnight, so a smaller reading than the start means one day was crossed:
// start 8639950 and now 30 give 30 + 8640000 - 8639950 = 80. This holds only for spans under a
// day, which a 16-bit count of hundredths cannot exceed.
uint32_t elapsed_since(uint32_t start) {
    uint32_t now = dos::hundredths_since_midnight();
    return now >= start ? now - start : now + kHundredthsPerDay - start;
}

// The pause on the console: ends early when a key is waiting (the key stays).
void console_pause(uint16_t hundredths) {
    uint32_t start = dos::hundredths_since_midnight();
    for (;;) {
        if (dos::console_input_waiting()) return;
        uint32_t passed = elapsed_since(start);
        if (passed >= hundredths) return;
        uint32_t left = hundredths - passed;
        // Idles at most 10 hundredths at a time, so a key is noticed within about a tenth of a
        // second; with 205 left it idles 10, with 4 left only 4.
        dos::idle(static_cast<uint16_t>(left < 10 ? left : 10));
    }
}

// Shows the question and reads one key, on the console or on row 0.
uint8_t ask_one_key(FrameState& fs, std::string_view question) {
    if (on_screen(fs)) {
        fs.screen->show_at(kMessageRow, 0, question, kQuestionStyle);
        uint8_t key = fs.screen->next_key();
        fs.screen->clear_row(kMessageRow);
        return key;
    }
    dos::console_write(question);
    int key = dos::console_read();
    dos::console_write("\n");
    // End of input becomes 0, which go_on_with_own_record takes as no.
    return key < 0 ? 0 : static_cast<uint8_t>(key);
}

class UtilityDecisions final : public Decisions {
public:
    void waiting(FrameState& fs, WaitKind kind, std::string_view text) override {
        // Only a shared-file wait shows the caller's text; other kinds show the standard busy
        // message and ignore it.
        if (kind != WaitKind::kSharedFile) {
            report_status(fs, kStatusWaitBusy);
            return;
        }
        if (on_screen(fs)) {
            fs.screen->show_at(kMessageRow, 0, text, kBusyStyle);
            return;
        }
        std::string line(text);
        line += '\n';
        dos::console_write(line);
    }

    bool pause(FrameState& fs, uint16_t hundredths, bool key_gives_up) override {
        if (on_screen(fs)) {
            uint32_t start = dos::hundredths_since_midnight();
            fs.screen->timed_wait(hundredths);
            if (!key_gives_up) {
                // With key_gives_up the busy text stays on row 0 until wait_over clears it.
                fs.screen->clear_row(kMessageRow);
                return false;
            }
            // The screen's wait does not report why it ended, so the time tells: 120 of 200
            // hundredths passed means a key cut it short.
            if (elapsed_since(start) >= hundredths) return false;
            fs.screen->flush_keys();
            return true;
        }
        console_pause(hundredths);
        if (!key_gives_up || !dos::console_input_waiting()) return false;
        // Takes the key that console_pause left unread, so it cannot answer a later question.
        dos::console_read();
        return true;
    }

    void wait_over(FrameState& fs) override {
        if (on_screen(fs)) fs.screen->clear_row(kMessageRow);
    }

    bool go_on_with_own_record(FrameState& fs, std::string_view said, std::string_view question, uint8_t yes_low,
                               uint8_t yes_high) override {
        show_message(fs, said);
        uint8_t key = ask_one_key(fs, question);
        // Key 0 is refused first; otherwise a yes byte of 0 would turn ended input into consent.
        return key != 0 && (key == yes_low || key == yes_high);
    }

    void failed_call(FrameState&) override { dos::console_put('\a'); }

    void tell_message(FrameState& fs, std::string_view text) override { show_message(fs, text); }

    void tell_file_error(FrameState& fs, int kind, std::string_view file, bool as_line) override {
        if (as_line) report_file_error(fs, kind, kReportKeepsRow24, kReportToOutput, kReportGoesOn, file);
        else show_file_error(fs, kind, file);
    }

    // The batch files' progress: rows 12 to 15 cleared, the text at row 12, column 2.
    void tell_progress(FrameState& fs, std::string_view text) override {
        if (!on_screen(fs)) return;
        for (int row = kProgressRow; row <= kProgressRow + 3; ++row) fs.screen->clear_row(row);
        fs.screen->show_at(kProgressRow, kProgressColumn, text, kStyleNormal);
    }

    bool retry_drive(FrameState& fs, std::string_view prompt) override {
        std::string text(prompt);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += ' ';
        bool shown_on_screen = on_screen(fs);
        if (shown_on_screen) {
            fs.screen->clear_row(kMessageRow);
            fs.screen->show_at(kMessageRow, 0, text, kPromptStyle);
        } else {
            dos::console_write("\r\n");
            dos::console_write(text);
        }
        bool retry = false;
        // Keys come from the screen whenever one exists, even in console mode, where the prompt
        // itself went to the console.
        if (fs.screen != nullptr) {
            fs.screen->flush_keys();
            for (;;) {
                uint8_t key = fs.screen->next_key();
                if (key == kKeyEnter) { retry = true; break; }
                if (key == kKeyEsc || key == kKeyCtrlE || key == kKeyLeave) break;
            }
        } else {
            // Drops keys typed before the prompt, so that only a fresh key answers it.
            while (dos::console_input_waiting())
                if (dos::console_read() < 0) break;
            for (;;) {
                int key = dos::console_read();
                if (key < 0) break;  // no more input: nobody can answer, so give up
                if (key == kKeyEnter) { retry = true; break; }
                if (key == kKeyEsc || key == kKeyCtrlE || key == kKeyLeave) break;
            }
        }
        if (shown_on_screen) {
            fs.screen->clear_row(kMessageRow);
            fs.screen->set_cursor(kMessageRow, 0);
        } else {
            dos::console_write("\r\n");
        }
        return retry;
    }
};

}  // namespace

Decisions& utility_decisions() {
    static UtilityDecisions decisions;
    return decisions;
}

}  // namespace qd::ui
