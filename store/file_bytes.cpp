/*
 * Moves a whole file between a string and the disk in pieces of at most 32768 bytes, since the
 * count of one call is 16-bit. Both functions stop at the first call that fails and return its
 * status.
 */
#include "store/file_bytes.h"

#include <algorithm>

#include "core/file_layer.h"
#include "core/frame_state.h"

namespace qd::store {
namespace {
constexpr size_t kPiece = 32768;
}

Status write_whole_file(FrameState& fs, std::string_view path, std::string_view bytes) {
    OpenFile h;
    Status st = fl_create(fs, path, 0, h);
    if (st != kStatusOk) return st;
    for (size_t pos = 0; st == kStatusOk && pos < bytes.size();) {
        uint16_t n = static_cast<uint16_t>(std::min(kPiece, bytes.size() - pos));
        uint16_t written = 0;
        st = fl_write(fs, h, bytes.data() + pos, n, written);
        if (st == kStatusOk && written != n) st = status_from_dos(dos::kDiskFull);
        pos += n;
    }
    Status closed = h.close();
    return st != kStatusOk ? st : closed;
}

Status read_whole_file(FrameState& fs, std::string_view path, size_t limit, std::string& bytes) {
    bytes.clear();
    OpenFile h;
    Status st = fl_open(fs, path, dos::kRead | dos::kDenyNone, h);
    if (st != kStatusOk) return st;
    std::string piece(kPiece, '\0');
    while (bytes.size() < limit) {
        uint16_t want = static_cast<uint16_t>(std::min(kPiece, limit - bytes.size()));
        uint16_t got = 0;
        st = fl_read(fs, h, piece.data(), want, got);
        if (st != kStatusOk) break;
        bytes.append(piece, 0, got);
        // A limit of 65535 is asked for as 32768 and then 32767. Fewer bytes than asked mean the
        // end of the file, not a failure: a caller needing a fixed size compares it itself.
        if (got < want) break;
    }
    return st;
}

}  // namespace qd::store
