// Index-list directories for the store's tests, built on real files: the
// machine's drive C: is a fresh temporary directory (testkit/machine.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/frame_state.h"
#include "platform/dos.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace qdtest {

// 200 (or `size`) bytes that differ from one offset to the next.
inline std::string record_pattern(size_t size = 200, uint8_t seed = 3) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return s;
}

inline void put_word(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// A minimal index list in `dir`: control record (rel_no 2, network mode off),
// terminal profile, state file with `letter`.
inline void make_index_list(const std::filesystem::path& dir, char letter = 'a') {
    std::string rec = record_pattern();
    put_word(rec, 60, 2);       // rel_no
    put_word(rec, 76, 0x0041);  // control_word without network mode
    write_file(dir / "qd1.qdx", rec);
    write_file(dir / "qd6.qdx", "profile");
    write_file(dir / (std::string("qd7") + letter + ".qdx"), "");
}

// Gives a file a DOS time and date word through the machine.
inline bool set_dos_time(const std::string& dos_path, uint16_t time, uint16_t date = 0x5A21) {
    dos::Handle h = 0;
    if (dos::open_file(dos_path, dos::kReadWrite, h) != dos::kOk) return false;
    bool ok = dos::set_file_time(h, time, date) == dos::kOk;
    return dos::close_file(h) == dos::kOk && ok;
}

inline bool get_dos_time(const std::string& dos_path, uint16_t& time, uint16_t& date) {
    dos::Handle h = 0;
    if (dos::open_file(dos_path, dos::kRead, h) != dos::kOk) return false;
    bool ok = dos::get_file_time(h, time, date) == dos::kOk;
    return dos::close_file(h) == dos::kOk && ok;
}

}  // namespace qdtest
