// Main-menu operation R: the file grid, the choice of up to 64 files and the
// question; the removal itself, crash-safe under the state letter, is the
// store's (store/removal.h), and so is its completion at the next start.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/change.h"
#include "core/frame_state.h"
#include "core/status.h"

namespace qd::store {
struct StoreState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

constexpr uint16_t kSelectionParagraphs = 10;
constexpr int kRemoveHelpPage = 8;

// The normal run from the menu (busy state 1). `showed_grid` tells whether
// the file grid was shown (the menu redraws itself then). Returns 0, or the
// status of the step that failed (shown where the user must know). A
// removal that was begun is told in `change` (the files' count and names,
// and its result) when one is given.
Status remove_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46,
                    bool& showed_grid, Change* change = nullptr);

}  // namespace qd::maintenance
