// What a removal leaves in an index-list directory, read straight from its
// files for the kill and sharing tests: the removal mark of every register
// record, the control record's files_removed, the state letter(s), and
// whether the removal list and count file are there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/control_record.h"
#include "testkit/temp_dir.h"

namespace qdtest {

struct RemovalState {
    std::vector<bool> marked;   // by file number - 1: the record's length byte is 0
    uint16_t files_removed = 0;
    std::string letter;         // every state file's letter, in directory order
    bool list = false, count = false;
};

inline RemovalState read_removal_state(const std::filesystem::path& dir) {
    RemovalState s;
    std::string reg = read_file(dir / "qd3.qdx");
    for (size_t at = 0; at + 21 <= reg.size(); at += 21) s.marked.push_back(reg[at] == 0);
    std::string rec = read_file(dir / "qd1.qdx");
    size_t w = qd::store::word_offset(qd::store::Cw::files_removed);
    if (rec.size() >= w + 2)
        s.files_removed = static_cast<uint16_t>(static_cast<uint8_t>(rec[w]) | (static_cast<uint8_t>(rec[w + 1]) << 8));
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() == 8 && n.rfind("qd7", 0) == 0) s.letter += n.substr(3, 1);
    }
    s.list = std::filesystem::exists(dir / "qdutmp.qdx");
    s.count = std::filesystem::exists(dir / "qdutcnt.qdx");
    return s;
}

// "letter a, files_removed 7, marks 1 2, qdutmp.qdx": for a failure message.
inline std::string describe(const RemovalState& s) {
    std::string d = "letter " + s.letter + ", files_removed " + std::to_string(s.files_removed) + ", marks";
    for (size_t k = 0; k < s.marked.size(); ++k)
        if (s.marked[k]) d += " " + std::to_string(k + 1);
    if (s.list) d += ", qdutmp.qdx";
    if (s.count) d += ", qdutcnt.qdx";
    return d;
}

}  // namespace qdtest
