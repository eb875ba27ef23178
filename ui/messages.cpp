// The routines that show messages: one line on the standard output
// in console mode, a screen row (style 3, 2 seconds or until a key is
// waiting) otherwise; the file-error report and the status reporter.
#include "ui/messages.h"

#include <string>
#include <string_view>

#include "core/dos_path.h"
#include "core/frame_state.h"
#include "platform/dos.h"

namespace qd::ui {
namespace {

constexpr std::size_t kShowLength = 255;
constexpr uint16_t kShowPause = 200;   // hundredths: a shown message stays 2 s
constexpr std::size_t kFileErrorLength = 100;

std::string cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

void console_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    dos::console_write(line);
}

bool on_screen(const FrameState& fs) { return !fs.console_mode && fs.screen != nullptr; }

// The common ending of every shown message: a console line, or the text on a
// screen row for 2 seconds (a waiting key ends it early and stays waiting),
// then row 0 cleared.
void show_on_row(FrameState& fs, int row, std::string_view text) {
    if (!on_screen(fs)) {
        console_line(text);
        return;
    }
    fs.screen->show_at(row, 0, text, kStyleHighlight);
    fs.screen->timed_wait(kShowPause);
    fs.screen->clear_row(kMessageRow);
}

std::string file_error_text(const FrameState& fs, int kind, std::string_view file_name) {
    std::string text = standard_message(fs, kind == kFileNotSaved ? 5 : 4);
    text += file_name;
    return text;
}

std::string decimal(unsigned value) { return std::to_string(value); }

bool is_sentinel_name(std::string_view name) {
    // Names compare case-folded with blanks and tabs trimmed; the sentinels
    // are plain ASCII, so ASCII folding decides.
    std::size_t b = name.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    std::size_t e = name.find_last_not_of(" \t");
    std::string folded = lower_ascii(name.substr(b, e - b + 1));
    return folded == "unnamed station" || folded == "default operator";
}

}  // namespace

void show_message(FrameState& fs, std::string_view text) {
    show_on_row(fs, kMessageRow, text.substr(0, kShowLength));
}

void show_file_error(FrameState& fs, int kind, std::string_view file_name) {
    // Row 1 (the title bar) keeps the text until the next redraw, and none of the title behind it.
    if (on_screen(fs)) fs.screen->clear_row(kTitleRow);
    show_on_row(fs, kTitleRow, cut(file_error_text(fs, kind, file_name), kShowLength));
}

void report_file_error(FrameState& fs, int kind, uint16_t flags, int destination, int pause,
                       std::string_view file_name) {
    std::string text = cut(file_error_text(fs, kind, file_name), kFileErrorLength);
    const uint16_t row24 = flags & 0xFF00, end = flags & 0x00FF;
    bool screen = on_screen(fs);
    if (!screen) {
        destination = kReportToOutput;
        pause = kReportGoesOn;
    }
    if (row24 == kReportClearsRow24First && screen) fs.screen->clear_row(kLastScreenRow);
    // The row is cleared first: the end of the title bar would read on behind a shorter text.
    if (destination == kReportOnRow1) {
        fs.screen->clear_row(kTitleRow);
        fs.screen->show_at(kTitleRow, 0, text, kStyleNormal);
    }
    else console_line(text);
    if (pause == kReportWaitsForKey) {
        fs.screen->flush_keys();
        fs.screen->next_key();
    }
    if (row24 == kReportClearsRow24After && screen) fs.screen->clear_row(kLastScreenRow);
    if (end == kReportEndsProgram) dos::terminate(1);
}

void show_memory_shortage(FrameState& fs, uint16_t location, uint16_t free_paragraphs,
                          uint16_t needed_paragraphs) {
    unsigned free_k = free_paragraphs / 64u;
    unsigned needed_k = needed_paragraphs / 64u;
    std::string text = standard_message(fs, 2);
    text += "<" + decimal(location) + ">: " + decimal(free_k);
    text += standard_message(fs, 8);
    text += ";  " + decimal(needed_k == 0 ? 1 : needed_k);
    text += standard_message(fs, 9);
    show_message(fs, text);
}

void report_status(FrameState& fs, Status code) {
    Msg m;
    // By number: a code of any family shows as the general code of its number.
    switch (as_reported(code)) {
    case kStatusBusy:
    case kStatusWaitBusy: m = Msg::Busy; break;
    case kStatusReported: return;
    case kStatusNoMemory: m = Msg::NotEnoughMemory; break;
    case kStatusBadUser: m = Msg::InvalidUser; break;
    case kStatusBadGroup: m = Msg::InvalidGroup; break;
    case kStatusGroupExists: m = Msg::GroupExists; break;
    case kStatusUserExists: m = Msg::UserExists; break;
    case kStatusTooManyGroups: m = Msg::TooManyGroups; break;
    case kStatusNotFound: m = Msg::NotFound; break;
    case kStatusGroupsRenewing: m = Msg::GroupsRenewing; break;
    case kStatusBadAdministrator: m = Msg::InvalidAdministrator; break;
    case kStatusTakenOver: {
        dos::console_write("\x07");
        std::string text;
        if (is_sentinel_name(fs.user_name)) {
            text = fetch_message(90, Msg::You);
        } else {
            text = fetch_message(90, Msg::TheUser);
            text += fs.user_name;
            text += fetch_message(90, Msg::QuoteBlank);
        }
        text += fetch_message(90, Msg::WorkingElsewhere);
        show_message(fs, text);
        dos::console_write("\x07");
        show_message(fs, fetch_message(90, Msg::Ending));
        return;
    }
    default:
        show_message(fs, "Unknown error #" + decimal(status_code(code)));
        return;
    }
    show_message(fs, fetch_message(90, m));
}

}  // namespace qd::ui
