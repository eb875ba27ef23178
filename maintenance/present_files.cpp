#include "maintenance/present_files.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/messages.h"

namespace qd::maintenance {

namespace {

constexpr uint16_t kMemoryPause = 200;
// Records read at once while the table is built; the register is still
// taken record by record, each checked against the bytes read.
constexpr uint32_t kBuildChunkRecords = 256;

void fill_unreadable(NameWindow& w, int from_slot) {
    for (int s = from_slot; s < kWindowSlots; ++s) {
        std::memset(w.slot[s], 0, kSlotBytes);
        w.slot[s][0] = 2;
        w.slot[s][1] = '?';
        w.slot[s][2] = '?';
    }
}

}  // namespace

uint16_t table_paragraphs(uint16_t fil_exist) {
    // The table needs fil_exist + 1 words, one being the count. For 100 files that is 202 bytes:
    // 202 / 16 = 12, plus 2 gives 14 paragraphs or 224 bytes, so the division never leaves the
    // block short.
    uint32_t p = (2u * (uint32_t{fil_exist} + 1)) / 16 + 2;
    return static_cast<uint16_t>(p);
}

uint16_t copy_paragraphs(uint16_t n) {
    uint32_t p = (2u * uint32_t{n} + 2) / 16 + 2;
    return static_cast<uint16_t>(p);
}

uint16_t WordTable::get(uint32_t index) const {
    const uint8_t* p = block.held() ? block.bytes() : nullptr;
    // The test is on the word's second byte, in 64 bits so that a large index cannot wrap: in a
    // 16-byte block index 7 ends at byte 15 and passes, index 8 would end at 17 and reads as 0.
    if (!p || 2 * uint64_t{index} + 1 >= dos::block_bytes(block.segment())) return 0;
    return static_cast<uint16_t>((p[2 * index] << 8) | p[2 * index + 1]);
}

void WordTable::set(uint32_t index, uint16_t value) {
    uint8_t* p = block.held() ? block.bytes() : nullptr;
    if (!p || 2 * uint64_t{index} + 1 >= dos::block_bytes(block.segment())) return;
    p[2 * index] = static_cast<uint8_t>(value >> 8);
    p[2 * index + 1] = static_cast<uint8_t>(value & 0xFF);
}

bool reserve_table(FrameState& fs, ui::UiState& ui, uint16_t paragraphs, uint16_t location,
                   WordTable& table) {
    uint16_t largest = 0;
    if (table.block.allocate(paragraphs, largest) == dos::kOk) return true;
    std::string text = build_memory_message(fs, location, paragraphs, largest, ui::kScreenWidth);
    ui::clear_row(ui, ui::kMessageRow);
    ui::show_text(ui, ui::kAreaScreen, ui::kMessageRow, 0, ui::kScreenWidth, text, ui::kStyleHighlight);
    ui::timed_wait(ui, kMemoryPause);
    ui::timed_wait(ui, kMemoryPause);
    return false;
}

void release_table(WordTable& table) { table.block.free(); }

std::string NameWindow::name(uint16_t k) const {
    if (!holds(k)) return "??";
    return store::stored_name(slot[k - first], kWindowRecordBytes);
}

Status build_present_files(FrameState& fs, ui::UiState& ui, std::string_view index_path,
                           uint16_t fil_exist, PresentFiles& out) {
    release_present_files(out);
    out.index_path = std::string(index_path);
    out.window = NameWindow{};
    out.window.total = fil_exist;
    if (fil_exist == 0) {
        if (!reserve_table(fs, ui, 1, kLocationPresentTable, out.table)) return kStatusNoMemory;
        out.table.set(0, 0);
        return kStatusOk;
    }
    store::OpenRegister reg;
    Status st = store::open_register(fs, index_path, dos::kReadWrite | dos::kDenyNone, fil_exist, reg);
    if (st != kStatusOk) {
        ui::report_file_error(fs, kFileMissingOrDamaged,
                          kReportKeepsRow24, kReportToOutput, kReportGoesOn, kFileRegisterName);
        return st;
    }
    if (!reserve_table(fs, ui, table_paragraphs(fil_exist), kLocationPresentTable, out.table)) {
        store::close_register(fs, reg);
        return kStatusNoMemory;
    }
    std::array<store::RegisterBytes, kBuildChunkRecords> chunk;
    uint32_t n = 0;
    int slots = 0;
    for (uint32_t k = 1; k <= fil_exist && st == kStatusOk;) {
        size_t records = std::min<uint32_t>(kBuildChunkRecords, uint32_t{fil_exist} - k + 1), whole = 0;
        // A register that ends before fil_exist records is damaged: the
        // records that are there still count, nothing past them is read.
        st = store::read_register_records(fs, reg, static_cast<uint16_t>(k), std::span(chunk.data(), records), whole);
        for (size_t i = 0; i < whole; ++i, ++k) {
            const store::RegisterBytes& rec = chunk[i];
            if (slots < kWindowSlots) std::memcpy(out.window.slot[slots++], rec.data(), kWindowRecordBytes);
            if (!store::has_removal_mark(rec)) out.table.set(++n, static_cast<uint16_t>(k));
        }
    }
    store::close_register(fs, reg);
    if (st != kStatusOk) {
        // A table missing the unreadable records would silently leave files out.
        ui::report_file_error(fs, kFileMissingOrDamaged,
                          kReportKeepsRow24, kReportToOutput, kReportGoesOn, kFileRegisterName);
        release_table(out.table);
        return st;
    }
    out.table.set(0, static_cast<uint16_t>(n));
    out.window.first = 1;
    out.window.last = static_cast<uint16_t>(slots);
    return kStatusOk;
}

void release_present_files(PresentFiles& pf) { release_table(pf.table); }

void load_name_window(FrameState& fs, std::string_view index_path, uint16_t k, NameWindow& w) {
    if (k == 0) k = 1;
    uint32_t first = ((uint32_t{k} - 1) / kWindowSlots) * kWindowSlots + 1;
    uint32_t last = std::min<uint32_t>(first + kWindowSlots - 1, w.total);
    w.first = static_cast<uint16_t>(first);
    w.last = static_cast<uint16_t>(std::max(first, last));
    store::OpenRegister reg;
    if (store::open_register(fs, index_path, dos::kRead, w.total, reg) != kStatusOk) {
        fill_unreadable(w, 0);
        return;
    }
    int s = 0;
    for (uint32_t r = first; r <= last; ++r, ++s) {
        store::RegisterBytes rec;
        if (store::read_register_record(fs, reg, static_cast<uint16_t>(r), rec) != kStatusOk) break;
        std::memcpy(w.slot[s], rec.data(), kWindowRecordBytes);
    }
    fill_unreadable(w, s);
}

}  // namespace qd::maintenance
