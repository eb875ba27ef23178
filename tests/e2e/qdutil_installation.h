// An index list laid out for qdutil from the kit the build made: the screen
// texts, the help pages, a terminal profile, the state file and a control
// record, in <root>/QD, with drive C: mapped to <root>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "store/control_record.h"
#include "testkit/temp_dir.h"

namespace qdtest {

struct Installation {
    TempDir root;
    std::filesystem::path dir = root.path() / "QD";
    uint8_t record[qd::store::kControlRecordSize] = {};

    static std::string kit(const std::string& name) { return read_file(binary_path("kit/" + name)); }

    void set_word(qd::store::Cw w, uint16_t value) {
        size_t at = qd::store::word_offset(w);
        record[at] = static_cast<uint8_t>(value & 0xFF);
        record[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    void write_record() {
        write_file(dir / "qd1.qdx", std::string(reinterpret_cast<const char*>(record), sizeof record));
    }

    // profile: "pc" or "vt100".
    explicit Installation(const std::string& profile = "pc") {
        std::filesystem::create_directories(dir);
        for (const char* name : {"qd5.qdx", "qd9.qdx", "qdh4.qdx", "qdh7.qdx", "qdh8.qdx"})
            write_file(dir / name, kit(name));
        write_file(dir / "qd6.qdx", kit("qd6-" + profile + ".qdx"));
        write_file(dir / "qd7a.qdx", "");
        // The users list of a single PC (its administrator "default operator"),
        // the search batch naming this directory as the program directory, and
        // the activity file there.
        write_file(dir / "qd12.qdx", single_pc_users_list());
        write_file(dir / "qds.bat", "qdsearch c:\\qd\\ c:\\qd\\\r\n");
        write_file(dir / "qd13.qdx", "");
        using qd::store::Cw;
        set_word(Cw::rel_no, 12);
        set_word(Cw::color1, 0x1F07);   // normal grey on black, highlight white on blue
        set_word(Cw::color2, 0x4F70);
        set_word(Cw::color3, 0x0E01);
        set_word(Cw::color4, 0x3B2A);
        set_word(Cw::yesvalue, 'j' | ('J' << 8));
        set_word(Cw::novalue, 'n' | ('N' << 8));
        // The set-up values as the configuration screens give them.
        set_word(Cw::memsiz, 32);
        set_word(Cw::wordwrap, 80);
        set_word(Cw::dispmode, 1);
        write_record();
    }

    // Administrator `admin`, the users in this order, each in the one group "Alle".
    static std::string users_list(const std::string& admin, const std::vector<std::string>& users) {
        std::string b(36, '\0');
        b[0] = static_cast<char>(admin.size());
        b.replace(1, admin.size(), admin);
        for (const std::string& u : users) b += static_cast<char>(u.size()) + u + std::string("\x01\x01", 2);
        size_t users_end = b.size();
        b += std::string("\x04") + "Alle";
        size_t groups_end = b.size();
        b[32] = static_cast<char>(users_end & 0xFF), b[33] = static_cast<char>(users_end >> 8);
        b[34] = static_cast<char>(groups_end & 0xFF), b[35] = static_cast<char>(groups_end >> 8);
        return b;
    }
    static std::string single_pc_users_list() { return users_list("default operator", {"default operator"}); }

    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"QDPC_DRIVES", "C=" + root.str()}, {"QDPC_VIRTUAL_CLOCK", "1"}};
    }
};

}  // namespace qdtest
