// A small screen text table 1 for screen tests: line n reads "Zeile n",
// except the lines the list and help screens show, which read as in the kit.
#pragma once

#include <map>
#include <string>

#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace uitest {

inline const std::map<int, std::string>& screen_lines() {
    static const std::map<int, std::string> lines = {
        {1, " Titel des Programms"}, {10, "Sind Sie sicher? j/n"}, {30, "Anfang des Hilfetextes."},
        {31, "Ende des Hilfetextes."}, {33, " Hilfe"}, {45, "Bild auf/ab, E = Ende"}, {110, " Hilfe zum Programm"},
    };
    return lines;
}

// Indexes the text as table 1; the text stays alive in `buffer`.
inline void load_screen_lines(qd::ui::UiState& ui, std::string& buffer) {
    buffer.clear();
    for (int n = 1; n <= 120; n++) {
        auto it = screen_lines().find(n);
        buffer += (it != screen_lines().end() ? it->second : "Zeile " + std::to_string(n)) + "\r\n";
    }
    buffer += '\x1a';
    qd::ui::index_text(ui, 1, reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<uint32_t>(buffer.size()));
}

}  // namespace uitest
