// An index list for the users tests in C:\QD (drive C: a fresh temporary
// directory): state letter a, a control record, the search batch naming
// C:\QD as the program directory, and an empty activity file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace qdtest {

struct UserSpec {
    std::string name;
    std::string groups;   // group numbers, one byte each
};

// The bytes of a users list. `trailer` follows the groups section.
inline std::string users_bytes(const std::string& admin, const std::vector<UserSpec>& users,
                               const std::vector<std::string>& groups, const std::string& trailer = "") {
    std::string b(36, '\0');
    b[0] = static_cast<char>(admin.size());
    b.replace(1, admin.size(), admin);
    for (const UserSpec& u : users)
        b += static_cast<char>(u.name.size()) + u.name + static_cast<char>(u.groups.size()) + u.groups;
    size_t users_end = b.size();
    for (const std::string& g : groups) b += static_cast<char>(g.size()) + g;
    size_t groups_end = b.size();
    b[32] = static_cast<char>(users_end & 0xFF), b[33] = static_cast<char>(users_end >> 8);
    b[34] = static_cast<char>(groups_end & 0xFF), b[35] = static_cast<char>(groups_end >> 8);
    return b + trailer;
}

inline uint16_t word_at(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

struct UsersIndex {
    TempDir root;
    std::filesystem::path dir = root.path() / "QD";
    qd::FrameState fs;
    qd::store::StoreState ss;
    const std::string path = "C:\\QD\\";

    explicit UsersIndex(bool network = false) {
        start_machine(root);
        std::string rec(200, '\0');
        rec[60] = 12;                              // rel_no
        rec[72] = 'j', rec[73] = 'J';              // yesvalue
        rec[76] = network ? 0x48 : 0x40;           // control_word
        write_file(dir / "qd1.qdx", rec);
        write_file(dir / "qd6.qdx", "profile");
        write_file(dir / "qd7a.qdx", "");
        write_file(dir / "qds.bat", "qdsearch c:\\qd\\ c:\\qd\\\r\n");
        write_file(dir / "qd13.qdx", "");
    }
    void write_list(const std::string& bytes) { write_file(dir / "qd12.qdx", bytes); }
    std::string list() const { return read_file(dir / "qd12.qdx"); }
    // The one state file's letter.
    char letter() const {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.size() == 8 && n.rfind("qd7", 0) == 0 && n.substr(4) == ".qdx") return n[3];
        }
        return '?';
    }
    void set_letter(char l) {
        std::filesystem::rename(dir / (std::string("qd7") + letter() + ".qdx"), dir / (std::string("qd7") + l + ".qdx"));
    }
};

}  // namespace qdtest
