// Operation A: paging through the directory table of the selected index list
// and giving a directory a new label.
#pragma once

#include "core/change.h"

#include <cstddef>

namespace qd {
struct FrameState;
}
namespace qd::store {
struct StoreState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

constexpr int kLabelsHelpTopic = 21;
// An empty label is stored as this many blanks.
constexpr size_t kEmptyLabelBlanks = 5;

// A label changed is told through `tell`.
void label_directories(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

}  // namespace qd::maintenance
