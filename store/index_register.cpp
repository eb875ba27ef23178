/*
 * Reads the register block by block into one string, splits it into lines, joins lines back into
 * bytes, and swaps the file through a scratch copy. An edit can run from read_register_bytes
 * through register_lines and register_bytes to replace_register, while append_register_line works
 * on the raw bytes and skips the line step. Nothing is kept between calls, so an append starts
 * from a fresh read.
 */
#include "store/index_register.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"

namespace qd::store {
namespace {

constexpr char kCtrlZ = 0x1A;
// 32768 bytes, which fits the 16-bit counts that fl_read and fl_write take.
constexpr uint16_t kBlock = 0x8000;

}  // namespace

Status read_register_bytes(FrameState& fs, std::string_view dir, std::string& bytes, bool* found) {
    bytes.clear();
    if (found != nullptr) *found = false;
    OpenFile h;
    Status st = fl_open(fs, file_in(dir, kIndexRegisterName), dos::kRead | dos::kDenyNone, h);
    if (st == kOpenNotFound) return kStatusOk;
    if (st != kStatusOk) return st;
    // Set before the first read, so a register that opens but fails to read still counts as found.
    if (found != nullptr) *found = true;
    std::string block(kBlock, '\0');
    for (;;) {
        uint16_t got = 0;
        st = fl_read(fs, h, block.data(), kBlock, got);
        if (st != kStatusOk || got == 0) break;
        // Refused before it is held: a rewrite must never put back less.
        if (bytes.size() + got > kRegisterMax) {
            st = kRegisterTooLong;
            break;
        }
        bytes.append(block.data(), got);
    }
    h.close();
    // A half-read register is dropped so that it cannot be written back as the whole.
    if (st != kStatusOk) bytes.clear();
    return st;
}

std::vector<std::string> register_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == kCtrlZ) break;
        if (c == '\r' || c == '\n') {
            // In a CR LF pair the CR stores the line and the LF then finds it empty, so no blank
            // entry appears.
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string register_key(std::string_view line) {
    std::string k = lower_ascii(line);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    return k;
}

std::string register_bytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        // The empty test comes first because back() needs at least one character.
        if (l.empty() || l.back() != '\\') out += '\\';
        out += "\r\n";
    }
    return out;
}

Status replace_register(FrameState& fs, std::string_view dir, std::string_view bytes) {
    std::string scratch = file_in(dir, kIndexRegisterScratchName);
    OpenFile h;
    Status st = fl_create(fs, scratch, 0, h);
    if (st != kStatusOk) return st;
    size_t done = 0;
    while (st == kStatusOk && done < bytes.size()) {
        // 70000 bytes go out as 32768, 32768 and 4464.
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, kBlock));
        uint16_t written = 0;
        st = fl_write(fs, h, bytes.data() + done, chunk, written);
        if (st == kStatusOk && written != chunk) st = status_from_dos(dos::kDiskFull);
        done += written;
    }
    // Closed on failure too, and before the replace; the close status counts only when no earlier
    // step failed.
    Status closed = h.close();
    if (st == kStatusOk) st = closed;
    if (st == kStatusOk) st = fl_replace(fs, scratch, file_in(dir, kIndexRegisterName));
    if (st != kStatusOk) fl_delete(fs, scratch);
    return st;
}

Status append_register_line(FrameState& fs, std::string_view dir, std::string_view line) {
    std::string bytes;
    Status st = read_register_bytes(fs, dir, bytes);
    if (st != kStatusOk) return st;
    // A closing end-of-file character would hide the new line from every reader.
    while (!bytes.empty() && bytes.back() == kCtrlZ) bytes.pop_back();
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
    // The line goes in as given; unlike register_bytes, no backslash is added.
    bytes += std::string(line) + "\r\n";
    return replace_register(fs, dir, bytes);
}

}  // namespace qd::store
