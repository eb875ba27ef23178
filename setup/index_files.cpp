#include "setup/index_files.h"

#include <algorithm>
#include <cstdint>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/le_words.h"

namespace qd::setup {
namespace {

std::string words(uint16_t value, size_t count) {
    std::string b;
    b.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) qd::append_le_word(b, value);
    return b;
}

qd::Status write_one(qd::FrameState& fs, const std::string& path, std::string_view bytes) {
    qd::OpenFile h;
    qd::Status st = qd::fl_create(fs, path, 0, h);
    if (st != qd::kStatusOk) return st;
    uint16_t written = 0;
    // The length is cut to 16 bits, so contents must stay below 64K.
    st = qd::fl_write(fs, h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    // DOS reports a full disk as a short count without an error, so the count is checked too.
    if (st == qd::kStatusOk && written != bytes.size()) st = qd::status_from_dos(dos::kDiskFull);
    qd::Status closed = h.close();
    // The file is closed even after a failed write, whose error then takes precedence over that of
    // the close.
    return st != qd::kStatusOk ? st : closed;
}

}  // namespace

std::vector<NewIndexFile> new_index_files() {
    return {
        {kDFamilyFirstName, words(20500, 2600)},
        {kQd0Name, words(10250, 1)},
        {kQd10Name, words(2573, 1)},
        {kQd11Name, words(2573, 1)},
        {kQd14Name, words(2573, 1)},
        {kQd2Name, words(257, 2)},
        {kFileRegisterName, words(513, 2)},
        {kIFamilyFirstName, words(513, 2)},
        {kDirectoryTableName, std::string(1, '\0')},
    };
}

qd::Status write_new_index_files(qd::FrameState& fs, std::string_view dir) {
    qd::Status first = qd::kStatusOk;
    for (const NewIndexFile& f : new_index_files()) {
        qd::Status st = write_one(fs, file_in(dir, f.name), f.bytes);
        if (first == qd::kStatusOk) first = st;
    }
    return first;
}

}  // namespace qd::setup
