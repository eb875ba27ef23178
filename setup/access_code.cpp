/*
 * Folds a typed code to capitals, hashes it with libsodium's password hash and keeps the resulting
 * string in a small file. Hashing and checking share the same folding, so case makes no difference
 * to either. Checking needs the stored string read back first, then the typed letters. The folded
 * copy of the letters is overwritten as soon as the hash call returns.
 */
#include "setup/access_code.h"

#include <sodium.h>

#include <cstdint>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "platform/keyboard.h"
#include "ui/keys.h"
#include "ui/text_table.h"

namespace qd::setup {

namespace {

bool sodium_ready() {
    // sodium_init gives 1 when the library was already set up, so only a negative result is a
    // failure. The static keeps the first answer, a failure included, for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Accepts 1 to 127 visible ASCII characters that begin with a dollar sign. A blank or a line end
// anywhere, even after the hash, makes the content invalid.
bool looks_stored(std::string_view s) {
    if (s.empty() || s.size() >= kAccessHashMax) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) return false;
    return s.substr(0, 1) == "$";
}

}  // namespace

bool fold_access_code(std::string_view code, std::string& folded) {
    folded.clear();
    if (code.size() != kAccessCodeLength) return false;
    for (char c : code) {
        c = upper_ascii(c);
        if (c < 'A' || c > 'Z') {
            folded.clear();
            return false;
        }
        folded += c;
    }
    return true;
}

bool hash_access_code(std::string_view code, std::string& stored) {
    stored.clear();
    std::string folded;
    if (!fold_access_code(code, folded) || !sodium_ready()) return false;
    char out[crypto_pwhash_STRBYTES] = {};
    // A random salt goes into each hash, so hashing one code twice gives two different strings;
    // compare through verify_access_code, not by equality.
    int rc = crypto_pwhash_str(out, folded.data(), folded.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                               crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(folded.data(), folded.size());
    if (rc != 0) return false;
    stored = out;
    return true;
}

bool verify_access_code(std::string_view stored, std::string_view letters) {
    std::string folded;
    if (!looks_stored(stored) || !sodium_ready()) return false;
    // Letters that are no code are still verified, so every attempt costs the same.
    bool shaped = fold_access_code(letters, folded);
    // Folding never yields this character, and shaped still forces the result to false.
    if (!shaped) folded.assign(kAccessCodeLength, '@');
    std::string s(stored);
    bool ok = crypto_pwhash_str_verify(s.c_str(), folded.data(), folded.size()) == 0;
    sodium_memzero(folded.data(), folded.size());
    return ok && shaped;
}

std::string read_access_code_from_keyboard(const std::function<void()>& ask) {
    dos::KeySource* before = dos::key_source();
    dos::set_key_source(dos::host_keyboard());
    // Raw: the letters are not echoed.
    dos::KeyboardMode mode = dos::keyboard_mode();
    dos::keyboard_mode(dos::KeyboardMode::kTerminal);
    if (ask) ask();
    std::string code;
    for (;;) {
        int c = dos::console_read();
        if (c < 0 || c == '\r' || c == '\n') break;
        if (c == ui::kKeyBackspace || c == ui::kKeyRubout) {
            // Kept well past seven letters, so that a longer entry fails as a whole instead of
            // passing on its first seven.
            if (!code.empty()) code.pop_back();
        } else if (code.size() < 64) {
            code += static_cast<char>(c);
        }
    }
    dos::keyboard_mode(mode);
    dos::set_key_source(before);
    return code;
}

qd::Status read_access_code_file(qd::FrameState& fs, std::string_view program_dir, std::string& stored) {
    stored.clear();
    std::string name = file_in(program_dir, kAccessCodeFileName);
    qd::OpenFile h;
    qd::Status st = qd::fl_open(fs, name, dos::kRead | dos::kDenyNone, h);
    if (st != qd::kStatusOk) return st;
    // One byte more than the limit: a file that is too long reads as 128 bytes or more and is
    // refused, not cut to fit.
    char buffer[kAccessHashMax + 1] = {};
    uint16_t got = 0;
    st = qd::fl_read(fs, h, buffer, sizeof buffer, got);
    h.close();
    if (st != qd::kStatusOk) return st;
    std::string_view content(buffer, got);
    if (!looks_stored(content)) return qd::kStatusReported;
    stored.assign(content);
    return qd::kStatusOk;
}

qd::Status write_access_code_file(qd::FrameState& fs, std::string_view program_dir, std::string_view code) {
    std::string stored;
    // Hashing comes before the file is created, so a malformed code leaves an existing file as it
    // was.
    if (!hash_access_code(code, stored)) return qd::kStatusReported;
    std::string name = file_in(program_dir, kAccessCodeFileName);
    qd::OpenFile h;
    qd::Status st = qd::fl_create(fs, name, 0, h);
    if (st != qd::kStatusOk) return st;
    uint16_t written = 0;
    st = qd::fl_write(fs, h, stored.data(), static_cast<uint16_t>(stored.size()), written);
    qd::Status closed = h.close();
    // A short write can come with a good status, so the count is checked too. The status of the
    // close counts only when nothing failed earlier.
    if (st == qd::kStatusOk && written != stored.size()) st = qd::status_from_dos(dos::kDiskFull);
    if (st == qd::kStatusOk) st = closed;
    return st;
}

}  // namespace qd::setup
