/*
 * Asks for a directory on the text screen and returns a code telling what the entered path names.
 * directory_input runs the key loop, lets directory_input_accepts filter and lower the characters,
 * and on Enter hands the text to resolve_directory_input, which completes the path and looks it
 * up.
 */
#include "maintenance/directory_input.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::maintenance {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }


}  // namespace

// `stored` is written only for an accepted key. Blanks and "/" are among the keys refused.
bool directory_input_accepts(uint8_t key, char& stored) {
    char c = static_cast<char>(key);
    if (is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '\\' ||
        c == '_') {
        stored = lower_ascii(c);
        return true;
    }
    return false;
}

// If the query fails, the empty directory makes the result the root of the current drive, so
// callers still get a usable path.
std::string current_directory_path(FrameState& fs) {
    uint8_t drive = 0;
    std::string dir;
    if (fl_get_current_dir(fs, drive, dir) != kStatusOk) {
        drive = dos::current_drive();
        dir.clear();
    }
    return drive_root(drive) + lower_ascii(dir);
}

// `path` is set for every result, kDirNew included. With c: as current drive, "qd\lists" and
// "\qd\lists" both become "c:\qd\lists".
int resolve_directory_input(FrameState& fs, std::string_view input, std::string& path) {
    if (input.empty()) {
        path = current_directory_path(fs);
        return kDirCurrent;
    }
    std::string i(input);
    if (i.size() < 2 || i[1] != ':') {
        // A path without a drive is taken from the root of the current drive,
        // not from the current directory.
        std::string prefix = current_directory_path(fs).substr(0, 3);
        if (i.front() == '\\') i.erase(0, 1);
        i = prefix + i;
    }
    path = i;
    // A bare "c:" means that drive's current directory. The query counts drives from 1 (c is 3),
    // drive_root from 0, hence the - 1 below.
    if (i.size() == 2 && is_letter(i[0])) {
        std::string dir;
        uint8_t drive = static_cast<uint8_t>(lower_ascii(i[0]) - 'a' + 1);
        // A drive that is not there names nothing that exists.
        if (dos::get_current_dir(drive, dir) != dos::kOk) return kDirNew;
        path = drive_root(static_cast<uint8_t>(drive - 1)) + lower_ascii(dir);
        return dir.empty() ? kDirDriveAtRoot : kDirExisting;
    }
    // A root has no directory entry of its own to search for, so it is recognised by its form.
    if (i.size() == 3 && is_letter(i[0]) && i[2] == '\\') return kDirRoot;
    std::string search = i;
    // The trailing backslash is dropped for the search alone; `path` keeps it.
    if (search.back() == '\\') search.pop_back();
    dos::FindData fd;
    return fl_find_first(fs, search, dos::kAttrDirectory, fd) == kStatusOk ? kDirExisting : kDirNew;
}

int directory_input(FrameState& fs, ui::UiState& ui, int row, int prompt_line, size_t max_length,
                    std::string& path) {
    max_length = std::min(max_length, kDirInputMax);
    std::string prompt = ui::prompt_line(ui, prompt_line);
    // Centres the prompt: on 80 columns, 20 characters start at 40 - 10 = 30.
    int column = std::max(0, ui::kScreenWidth / 2 - static_cast<int>(prompt.size()) / 2);
    ui::show_text(ui, ui::kAreaBody, row, column, ui::kScreenWidth, prompt, ui::kStyleNormal);
    // A long path runs on into the next row, as on the text screen.
    const int screen_row = row + ui::kAreaOffset[ui::kAreaBody];
    const int field = std::min(ui::kLastColumn, column + static_cast<int>(prompt.size()));
    auto put = [&](size_t at, std::string_view text) {
        // Cells are counted on from the prompt's row: on 80 columns, cell 85 is column 5 of the
        // next row.
        int cell = field + static_cast<int>(at);
        ui::show_text(ui, ui::kAreaScreen, screen_row + cell / ui::kScreenWidth, cell % ui::kScreenWidth,
                      static_cast<int>(text.size()), text, ui::kStyleNormal);
    };
    auto place_cursor = [&](size_t at) {
        int cell = field + static_cast<int>(at);
        ui::set_cursor(ui, cell % ui::kScreenWidth, std::min(ui::kLastScreenRow, screen_row + cell / ui::kScreenWidth));
    };
    std::string input;
    place_cursor(0);
    for (;;) {
        uint8_t key = ui::next_key(ui);
        // Cancelling leaves `path` untouched.
        if (key == ui::kKeyCtrlE || key == ui::kKeyEsc || key == ui::kKeyLeave) return kDirCancelled;
        if (key == ui::kKeyEnter) break;
        char c = 0;
        if (key == ui::kKeyBackspace || key == ui::kKeyRubout) {
            if (input.empty()) continue;
            input.pop_back();
            // The character is removed first, so input.size() is now the cell to blank.
            put(input.size(), " ");
        } else if (directory_input_accepts(key, c)) {
            if (input.size() >= max_length) continue;
            put(input.size(), std::string(1, c));
            input += c;
        } else {
            continue;
        }
        place_cursor(input.size());
    }
    int code = resolve_directory_input(fs, input, path);
    // Shows the completed path over the typed text when the two differ.
    if (path != input) put(0, path);
    return code;
}

}  // namespace qd::maintenance
