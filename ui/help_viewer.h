// The help viewer: the help text of a topic, file qdh<topic>.qdx of the
// index-list directory, shown sixteen lines at a time in the body of the
// screen (rows 5-20) and paged, or on a PC display also scrolled by line.
//
// The text is read whole into a block of two thirds of the largest free
// memory block (at most 2000 paragraphs); a text that fills the block, or
// leaves fewer than 2 bytes of it, is refused as too long.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qd {
struct FrameState;
}

namespace qd::ui {

struct UiState;

constexpr uint16_t kHelpMaxParagraphs = 2000;

// The name of a topic's help file in the index-list directory.
std::string help_file_name(std::string_view index_path, int topic);

// The paragraphs the viewer takes when `largest_free` paragraphs are free.
uint16_t help_block_paragraphs(uint16_t largest_free);

// Shows the help of `topic` until a leaving key; on return the body (if a
// text was shown) and row 3 are cleared. True when a text was shown.
bool show_help(qd::FrameState& fs, UiState& ui, std::string_view index_path, int topic);

}  // namespace qd::ui
