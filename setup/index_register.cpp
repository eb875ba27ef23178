/*
 * Reads the register of index lists as raw bytes, splits it into lines and comparison keys, and
 * writes it back. Changes go through replace_register, which fills a scratch file and puts it in
 * place of the register only once it is complete. An append reads the old bytes first, so a read
 * error stops it before anything is written.
 */
#include "setup/index_register.h"

#include <algorithm>

#include "core/file_layer.h"
#include "core/frame_state.h"
#include "platform/dos.h"

namespace qd::setup {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr uint16_t kReadBlock = 0x8000;
constexpr size_t kRegisterMax = 0xFFFF;

std::string in_dir(std::string_view dir, std::string_view name) {
    std::string s(dir);
    // After a bare drive such as c: no backslash is added, which keeps the path relative to that
    // drive's current directory.
    if (!s.empty() && s.back() != '\\' && s.back() != ':') s += '\\';
    return s + std::string(name);
}

}  // namespace

qd::Status read_register_bytes(qd::FrameState& fs, std::string_view dir, std::string& bytes) {
    bytes.clear();
    dos::Handle h = 0;
    qd::Status st = qd::fl_open(fs, in_dir(dir, kRegisterName), dos::kRead | dos::kDenyNone, h);
    // Status 1 from the open counts as success with no bytes, so an append can then create the
    // register.
    if (st == 1) return qd::kStatusOk;
    if (st != qd::kStatusOk) return st;
    std::string block(kReadBlock, '\0');
    for (;;) {
        uint16_t got = 0;
        st = qd::fl_read(fs, h, block.data(), kReadBlock, got);
        if (st != qd::kStatusOk) break;
        bytes.append(block.data(), got);
        // A short block marks the end of the file; after two full blocks, 65,536 bytes, reading
        // stops as well.
        if (got < kReadBlock || bytes.size() >= kRegisterMax) break;
    }
    qd::fl_close(fs, h);
    return st;
}

std::vector<std::string> register_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == kCtrlZ) break;
        // CR and LF each end a line, and the empty line between the two of a pair is dropped.
        if (c == '\r' || c == '\n') {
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
    std::string k(line);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    while (!k.empty() && k.back() == '\\') k.pop_back();
    return k;
}

std::string register_bytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        if (l.empty() || l.back() != '\\') out += '\\';
        out += "\r\n";
    }
    return out;
}

qd::Status replace_register(qd::FrameState& fs, std::string_view dir, std::string_view bytes) {
    std::string scratch = in_dir(dir, kRegisterScratch);
    dos::Handle h = 0;
    qd::Status st = qd::fl_create(fs, scratch, 0, h);
    if (st != qd::kStatusOk) return st;
    size_t done = 0;
    while (st == qd::kStatusOk && done < bytes.size()) {
        // Blocks of at most 32,768 bytes fit the 16-bit count: 70,000 bytes go out as 32,768,
        // 32,768 and 4,464.
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, kReadBlock));
        uint16_t written = 0;
        st = qd::fl_write(fs, h, bytes.data() + done, chunk, written);
        if (st == qd::kStatusOk && written != chunk) st = qd::kStatusDosBase + dos::kDiskFull;
        done += written;
    }
    qd::Status closed = qd::fl_close(fs, h);
    if (st == qd::kStatusOk) st = closed;
    if (st == qd::kStatusOk) st = qd::fl_replace(fs, scratch, in_dir(dir, kRegisterName));
    // After a failure the scratch file is dropped.
    if (st != qd::kStatusOk) qd::fl_delete(fs, scratch);
    return st;
}

qd::Status append_register_line(qd::FrameState& fs, std::string_view dir, std::string_view line) {
    std::string bytes;
    qd::Status st = read_register_bytes(fs, dir, bytes);
    if (st != qd::kStatusOk) return st;
    // A closing end-of-file character would hide the new line from every reader.
    while (!bytes.empty() && bytes.back() == kCtrlZ) bytes.pop_back();
    // An unfinished last line is closed first, or the new path would run on from it.
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
    bytes += std::string(line) + "\r\n";
    return replace_register(fs, dir, bytes);
}

}  // namespace qd::setup
