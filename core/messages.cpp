// The standard message table and the memory message, built from the catalog
// (catalog.cpp); the routines that show messages are the screens' (ui/messages).

#include <string>
#include <string_view>

#include "core/frame_state.h"
#include "core/messages.h"

namespace qd {
namespace {

constexpr std::size_t kStandardLength = 85;

std::string cut(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, n));
}

std::string decimal(unsigned value) { return std::to_string(value); }

}  // namespace

// The loop index is cast to Msg, so the first sixteen enumerators must stay in table order.
void load_standard_messages(FrameState& fs) {
    for (int i = 0; i < 16; ++i)
        fs.standard_messages[i] = cut(fetch_message(90, static_cast<Msg>(i)), kStandardLength);
}

// The array bound is not checked in a parameter: the caller must supply sixteen strings.
void reload_standard_messages(FrameState& fs, const std::string lines[16]) {
    for (int i = 0; i < 16; ++i) fs.standard_messages[i] = cut(lines[i], kStandardLength);
}

// A position outside 0-15 gives an empty string, so texts built from it merely lack that part. The
// reference points into the table, whose strings change on a reload.
const std::string& standard_message(const FrameState& fs, int position) {
    static const std::string empty;
    if (position < 0 || position > 15) return empty;
    return fs.standard_messages[position];
}

// Returns the text instead of showing it. The needed amount comes before the free one here, the
// reverse of show_memory_shortage; both are uint16_t, so the compiler won't notice a swap.
std::string build_memory_message(FrameState& fs, uint16_t location, uint16_t needed_paragraphs,
                                 uint16_t free_paragraphs, int max_length) {
    // 100 free and 120 needed paragraphs both give 2, so the free figure drops to 1. The added 1
    // keeps that decrement from going below zero.
    unsigned free_k = free_paragraphs / 64u + 1;
    unsigned needed_k = needed_paragraphs / 64u + 1;
    // Both are rounded up, so equal figures mean the free amount is the smaller.
    if (free_k == needed_k) --free_k;
    std::string text = standard_message(fs, 2);
    text += " <" + decimal(location) + ">: " + decimal(free_k) + " ";
    text += standard_message(fs, 8);
    text += decimal(needed_k) + " ";
    text += standard_message(fs, 9);
    return cut(text, max_length < 0 ? 0 : static_cast<std::size_t>(max_length));
}

}  // namespace qd
