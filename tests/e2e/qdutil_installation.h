// The installation the end-to-end tests run the programs on: a directory
// <root>/QD (or another name) with drive C: mapped to <root>, laid out one
// of two ways -
//   from the kit, file by file: the screen texts, the help pages, a terminal
//     profile, the state file, a users list, the search batch and a control
//     record, as much as the start-up needs and no more;
//   by qdsetup (its test variant), as a person lays one out, from documents
//     the test writes or from the demo documents;
// and qdutil started on it. In-process tests use the kit layout too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "store/control_record.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace qdtest {

// How qdsetup lays the installation out.
struct SetUp {
    using Documents = std::vector<std::pair<std::string, std::string>>;   // file name, text

    std::string terminal;   // --terminal pc|vt100; empty: qdsetup's own choice
    bool network = false;   // --network
    // Documents written under <root>/docs and indexed; none: the demo
    // documents of the source tree.
    Documents documents;

    static SetUp demo(std::string terminal = "", bool network = false) {
        SetUp s;
        s.terminal = std::move(terminal);
        s.network = network;
        return s;
    }
    static SetUp from(Documents documents, bool network = false) {
        SetUp s;
        s.documents = std::move(documents);
        s.network = network;
        return s;
    }
};

// Nothing laid out: for a test that copies an installation in, or runs
// qdsetup itself.
struct Empty {};

struct Installation {
    TempDir root;
    std::filesystem::path dir = root.path() / "QD";
    uint8_t record[qd::store::kControlRecordSize] = {};
    std::string setup_output;   // what qdsetup printed

    static std::string kit(const std::string& name) { return read_file(binary_path("kit/" + name)); }

    // From the kit; profile "pc" or "vt100".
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

    // By qdsetup, in <root>/<name>: a failed set-up fails the test, and
    // set_up_ok() says so.
    explicit Installation(const SetUp& how, const std::string& name = "QD") : dir(root.path() / name) {
        std::vector<std::string> args = {program("qdsetup")};
        if (!how.terminal.empty()) args.insert(args.end(), {"--terminal", how.terminal});
        if (how.network) args.push_back("--network");
        std::string docs = source_path("data/demo-docs");
        if (!how.documents.empty()) {
            docs = (root.path() / "docs").string();
            for (const auto& [file, text] : how.documents) write_file(root.path() / "docs" / file, text);
        }
        args.insert(args.end(), {"--demo", docs, dir.string()});
        Ran r = run_program(args, {"QDPC_DRIVES=C=" + root.str()});
        setup_output = r.output;
        setup_code_ = r.exit_code;
        if (setup_code_ != 0) ADD_FAILURE() << "qdsetup exit " << setup_code_ << "\n" << setup_output;
    }

    explicit Installation(Empty, const std::string& name = "QD") : dir(root.path() / name) {}

    bool set_up_ok() const { return setup_code_ == 0; }

    void set_word(qd::store::Cw w, uint16_t value) {
        size_t at = qd::store::word_offset(w);
        record[at] = static_cast<uint8_t>(value & 0xFF);
        record[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    void write_record() {
        write_file(dir / "qd1.qdx", std::string(reinterpret_cast<const char*>(record), sizeof record));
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

    // The drive map, and the virtual clock, so that waits pass at once.
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"QDPC_DRIVES", "C=" + root.str()}, {"QDPC_VIRTUAL_CLOCK", "1"}};
    }

    // qdutil (its test variant) on `args`, started in <root> with env().
    Launch qdutil(std::vector<std::string> args = {"C:\\QD"}) const {
        Launch l;
        l.program = program("qdutil");
        l.args = std::move(args);
        l.env = env();
        l.directory = root.str();
        return l;
    }

private:
    int setup_code_ = -1;
};

// Names `user` the administrator of `inst`'s users list: its header
// rewritten in place (owner and mode stay), as an administrator who hands the
// list over to another user does; the test's stand-in for menu C's users screen.
inline void hand_over_to(const Installation& inst, const std::string& user) {
    std::fstream f(inst.dir / "qd12.qdx", std::ios::in | std::ios::out | std::ios::binary);
    std::string header(32, '\0');
    header[0] = static_cast<char>(user.size());
    header.replace(1, user.size(), user);
    f.seekp(0);
    f.write(header.data(), static_cast<std::streamsize>(header.size()));
    ASSERT_TRUE(f.good());
}

}  // namespace qdtest
