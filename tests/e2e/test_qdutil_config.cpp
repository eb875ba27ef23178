// qdutil in a pseudo-terminal on an installation that qdsetup laid out from
// a few documents: the colours changed in the configuration menu, with the
// index list idle and while other programs hold it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "qdutil_installation.h"
#include "store/control_record.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;
namespace xterm = qdtest::xterm;

// Laid out by qdsetup from two letters of the test's own.
const qdtest::SetUp kTwoLetters =
    qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n"},
                         {"notiz.txt", "Termine im Januar und Februar.\r\n"}});

std::string record(const Installation& demo) { return qdtest::read_file(demo.dir / "qd1.qdx"); }

// The letter is carried by the file's name, and the file itself is empty. Every file starting with
// qd7 is removed first, so exactly one letter is named afterwards.
void set_state_letter(const Installation& demo, char letter) {
    for (auto& e : std::filesystem::directory_iterator(demo.dir))
        if (e.path().filename().string().rfind("qd7", 0) == 0) std::filesystem::remove(e.path());
    qdtest::write_file(demo.dir / (std::string("qd7") + letter + ".qdx"), "");
}

bool menu_shown(const Terminal& t) {
    return t.text_at(7, 25) == "L  Liste der indizierten Dateien" && t.text_at(17, 27) == "Ihre Wahl (H = Hilfe, E = Ende):";
}

// Row 7, column 25 also holds the first entry of the main menu, so this cell tells the two menus
// apart. Checking the bottom row as well keeps a half-drawn menu from counting.
bool config_menu_shown(const Terminal& t) {
    return t.text_at(7, 25) == "S  Schalter umstellen" && t.text_at(15, 25) == "H  Hilfe       E  Zurück zum Hauptmenü";
}

// C, V, the background of normal text up by two, accept, back to the main menu.
void change_colours(Terminal& t) {
    t.type("C");
    ASSERT_TRUE(t.wait_until([&] { return config_menu_shown(t); })) << t.screen_text();
    t.type("V");
    ASSERT_TRUE(t.wait_for_text("Normaler Text sieht so aus.")) << t.screen_text();
    t.type(xterm::kRight);
    // Two steps up, matched by the + 2 with which the idle test computes the expected attribute.
    t.type("++");
    t.type("A");
    // The configuration menu has to come back whether the change was stored or thrown away; both
    // tests use this helper, so it does not judge which happened.
    ASSERT_TRUE(t.wait_until([&] { return config_menu_shown(t); }, 15000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
}

// Takes the low byte of the colour word. It is returned unsigned so that shifting it right by 4
// gives a background of 0 to 15, never a negative number.
uint8_t normal_attribute(const std::string& record) {
    return static_cast<uint8_t>(record.at(qd::store::word_offset(qd::store::Cw::color1)));
}

TEST(QdutilConfig, ColoursChangedWhileIdleAreStoredAndShown) {
    Installation demo(kTwoLetters);
    ASSERT_TRUE(demo.set_up_ok());
    const std::string before = record(demo);
    const uint8_t normal = normal_attribute(before);
    // The background is the high four bits and wraps at 16, while the text colour in the low four
    // stays: 0x1F becomes 0x3F, and 0xE7 becomes 0x07.
    const uint8_t changed = static_cast<uint8_t>((normal & 0x0F) | ((((normal >> 4) + 2) & 0x0F) << 4));

    Terminal t;
    ASSERT_TRUE(t.start(demo.qdutil()));
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    change_colours(t);
    // The menu is drawn in the new normal attribute; PC colour 2 is green either way.
    const int want_bg = (changed >> 4) & 0x07;
    // PC colours keep blue in bit 0 and red in bit 2, ANSI colours the other way round, so 1 maps
    // to 4 and 4 to 1, while 2 and 5 stay.
    const int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    EXPECT_TRUE(t.wait_until([&] {
        int bg = t.cell(7, 25).bg;
        // The mask above dropped the top background bit, so the bright variant, 8 higher, is
        // accepted too.
        return bg == pc_to_ansi[want_bg] || bg == pc_to_ansi[want_bg] + 8;
    })) << t.cell(7, 25).bg;
    t.type("E");
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();

    std::string after = record(demo);
    EXPECT_EQ(normal_attribute(after), changed);
    // With the old colour byte put back, comparing the whole record shows that no other byte was
    // changed.
    after[qd::store::word_offset(qd::store::Cw::color1)] = static_cast<char>(normal);
    EXPECT_EQ(after, before) << "only the colour changed";
}

TEST(QdutilConfig, ColoursChangedWhileAnotherProgramWorksLeaveTheRecordAlone) {
    Installation demo(kTwoLetters);
    ASSERT_TRUE(demo.set_up_ok());
    const std::string before = record(demo);
    for (char letter : {'b', 'c', 'n', 'u'}) {
        SCOPED_TRACE(letter);
        // The round before left its own letter behind; qdutil has to start on an idle list to
        // reach its menu.
        set_state_letter(demo, 'a');
        Terminal t;
        ASSERT_TRUE(t.start(demo.qdutil()));
        ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
        const int bg = t.cell(7, 25).bg;
        set_state_letter(demo, letter);   // another program starts its work
        change_colours(t);
        EXPECT_EQ(t.cell(7, 25).bg, bg) << "the change was thrown away";
        t.type("E");
        ASSERT_TRUE(t.wait_exit()) << t.screen_text();
        // The record was read once before the loop, so a change made in an earlier round would
        // show here too.
        EXPECT_EQ(record(demo), before);
    }
}

uint16_t word_of(const std::string& record, qd::store::Cw w) {
    size_t at = qd::store::word_offset(w);
    return static_cast<uint16_t>(static_cast<uint8_t>(record.at(at)) | (static_cast<uint8_t>(record.at(at + 1)) << 8));
}

void put_word_of(std::string& record, qd::store::Cw w, uint16_t value) {
    size_t at = qd::store::word_offset(w);
    record.at(at) = static_cast<char>(value & 0xFF);
    record.at(at + 1) = static_cast<char>(value >> 8);
}

// While qdutil waits in menu C's memory screen, qdadmin removes a file (it
// takes the running utility's record over, which ends it at its next
// operation, after this one's save) and
// the indexer adds one (its record appended to qd3.qdx, fil_exist up by
// one). The memory size saved afterwards changes that word alone: the
// removal stays counted and the new file stays in the index.
TEST(QdutilConfig, ASaveKeepsTheRemovalAndTheNewFileThatCameMeanwhile) {
    using qd::store::Cw;
    Installation demo(kTwoLetters);
    ASSERT_TRUE(demo.set_up_ok());
    Terminal t;
    ASSERT_TRUE(t.start(demo.qdutil()));
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    t.type("C");
    ASSERT_TRUE(t.wait_until([&] { return config_menu_shown(t); })) << t.screen_text();
    t.type("M");
    ASSERT_TRUE(t.wait_for_text(" 64K ")) << t.screen_text();

    qdtest::Ran removed = qdtest::run_program({qdtest::program("qdadmin"), "remove", "--take-over", "C:\\QD", "brief.txt"},
                                              {"QDPC_DRIVES=C=" + demo.root.str(), "QDPC_VIRTUAL_CLOCK=1"});
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    std::string reg = qdtest::read_file(demo.dir / "qd3.qdx");
    std::string rec = record(demo);
    const uint16_t files = word_of(rec, Cw::fil_exist);
    ASSERT_EQ(reg.size(), 21u * files);
    std::string added = reg.substr(reg.size() - 21);
    added.replace(0, 8, "\x07NEU.TXT");
    qdtest::write_file(demo.dir / "qd3.qdx", reg + added);
    put_word_of(rec, Cw::fil_exist, static_cast<uint16_t>(files + 1));
    qdtest::write_file(demo.dir / "qd1.qdx", rec);
    const uint16_t memsiz = word_of(rec, Cw::memsiz);
    ASSERT_LT(memsiz, 64);

    t.type(xterm::kDown);
    t.type("A");
    ASSERT_TRUE(t.wait_until([&] { return config_menu_shown(t); })) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit()) << t.screen_text();

    std::string want = rec;
    put_word_of(want, Cw::memsiz, static_cast<uint16_t>(memsiz + 4));
    EXPECT_EQ(record(demo), want);
    EXPECT_EQ(word_of(record(demo), Cw::files_removed), 1);
    qdtest::Ran listed = qdtest::run_program({qdtest::program("qdadmin"), "list", "C:\\QD"},
                                             {"QDPC_DRIVES=C=" + demo.root.str()});
    EXPECT_NE(listed.output.find("NEU.TXT"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("BRIEF.TXT"), std::string::npos) << listed.output;
    qdtest::Ran checked = qdtest::run_program({qdtest::program("qdcheck"), "C:\\QD"},
                                              {"QDPC_DRIVES=C=" + demo.root.str()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

}  // namespace

namespace {

// Every file of a directory tree, read whole.
bool any_file_contains(const std::filesystem::path& dir, const std::string& text) {
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && qdtest::read_file(e.path()).find(text) != std::string::npos) return true;
    return false;
}

TEST(QdutilConfig, AccessCodeAskedWithoutEchoStoredHashedAndOpensTheRestrictedEditor) {
    Installation demo{qdtest::Empty{}};   // qdsetup --access-code lays it out
    Terminal setup;
    Launch s;
    s.program = qdtest::program("qdsetup");
    s.args = {"--access-code", demo.dir.string()};
    s.env = demo.env();
    ASSERT_TRUE(setup.start(s));
    ASSERT_TRUE(setup.wait_for_text("Access code")) << setup.screen_text();
    setup.type("GeHeimX\r");
    ASSERT_TRUE(setup.wait_exit(60000)) << setup.screen_text();
    ASSERT_EQ(setup.exit_code(), 0) << setup.screen_text();
    // The file search is case-sensitive, and the code is accepted in another case than it was
    // entered, so the typed, upper-case and lower-case forms are each looked for.
    for (const char* form : {"GeHeimX", "GEHEIMX", "geheimx"}) {
        EXPECT_FALSE(setup.contains(form)) << "no echo";
        EXPECT_FALSE(any_file_contains(demo.root.path(), form));
    }
    EXPECT_EQ(qdtest::read_file(demo.dir / "qdcode.qdx").rfind("$argon2id$", 0), 0u);

    // The first differs from the code given to qdsetup only in case and must open. The other two
    // are wrong in just the first or just the last character, so a comparison that skips either
    // end would be caught.
    const struct { const char* typed; bool opens; } cases[] = {
        {"geheimx", true}, {"XEHEIMX", false}, {"GEHEIMA", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Terminal t;
        ASSERT_TRUE(t.start(demo.qdutil()));
        ASSERT_TRUE(t.wait_until([&] { return menu_shown(t); })) << t.screen_text();
        t.type("CO");
        ASSERT_TRUE(t.wait_for_text("Weitere Einstellungen")) << t.screen_text();
        t.type("\x1b[15~");   // F5: key code 205, which the menu does not show
        ASSERT_TRUE(t.wait_for_text("DIESE FUNKTION WURDE NOCH NICHT IMPLEMENTIERT!")) << t.screen_text();
        t.type(c.typed);
        t.type("\r");
        if (c.opens) {
            ASSERT_TRUE(t.wait_for_text("YOU HAVE OBTAINED ACCESS")) << t.screen_text();
            t.type("y");
            ASSERT_TRUE(t.wait_for_text("unused0")) << t.screen_text();
            t.type(xterm::kEsc);
        } else {
            // Back in the other options menu, nothing of the editor shown; the Enter is a key there.
            ASSERT_TRUE(t.wait_for_text("Druckersteuerung")) << t.screen_text();
            EXPECT_FALSE(t.contains("YOU HAVE"));
        }
        EXPECT_FALSE(t.contains(c.typed));
        ASSERT_TRUE(t.wait_for_text("Druckersteuerung")) << t.screen_text();
        // One E for each level: the other options, the configuration menu and the main menu, where
        // it ends qdutil.
        t.type("EEE");
        ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
    }
}

}  // namespace
