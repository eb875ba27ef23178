/*
 * Drives the configuration editors and menus with scripted keys and checks the working record in
 * memory, the record on disk and the screens shown. A test queues its keys before the call,
 * because the editors read them while they run. The memory size and colour editors leave their
 * change in the working record for save_step, which writes it or puts back the copy taken before
 * the edit; the switch and display mode editors reach the disk by themselves. The state letter of
 * the index list decides whether a write is let through, and a refused write takes the change in
 * memory back as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "config_fixture.h"
#include "setup/config_menu.h"

namespace {

using configtest::ConfigTest;
using qd::store::Cw;
using qd::setup::NumberEnd;

// Plain chars, so that they can be joined into key scripts. std::string{kUp} is a single key,
// while std::string(4, kUp) with round brackets is the key four times.
constexpr char kUp = 21, kDown = 25, kLeft = 22, kRight = 24;

TEST(MemorySize, SuggestionFollowsTheFreeMemory) {
    // The expected sizes fit a line from 16 at 384K to 64 at 512K, cut down to a multiple of 4 and
    // held at both ends. For 400K that is 16 + 16 * 48 / 128 = 22, so 20; for 511K it is 63, so
    // 60.
    const struct { uint16_t free_k, suggested; } cases[] = {
        {448, 40}, {511, 60}, {384, 16}, {383, 16}, {100, 16}, {512, 64}, {640, 64}, {392, 16}, {400, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(qd::setup::suggested_memory_size(c.free_k), c.suggested) << c.free_k;
}

TEST_F(ConfigTest, FreeMemoryIsTheLargestBlockPlus190K) {
    dos::Settings s = qdtest::test_settings(root);
    s.memory_paragraphs = 258 * 64;   // a largest block of 258K
    start(s);
    // A paragraph is 16 bytes, so 64 of them make 1K, and 258K + 190K = 448K. The memory screen
    // must then offer the 40K that suggested_memory_size gives for 448.
    EXPECT_EQ(qd::setup::memory_free_k(), 448);
    keys.type("\x1b");
    EXPECT_FALSE(qd::setup::edit_memory_size(env));
    EXPECT_TRUE(keys.was_shown("#271  40K"));

    s.memory_paragraphs = 60000;   // the request succeeds
    start(s);
    // 60000 paragraphs are about 937K, so this is not the sum of block and 190K: once the probing
    // request succeeds, the answer is 512.
    EXPECT_EQ(qd::setup::memory_free_k(), 512);
    EXPECT_EQ(dos::largest_free_block(), 60000) << "the probe gives its block back";
}

TEST_F(ConfigTest, MemorySizeChoicesBoundsAndWraps) {
    // The list moves in steps of 4 from 16 to 64 and wraps at both ends. In the first case Up
    // gives 28 and A is refused with #273; the editor stays open, so two steps down reach 36 and
    // the second A is taken. The stored 30 is on no step and starts at 28.
    const struct {
        const char* name;
        uint16_t fil_exist, memsiz;
        std::string keys;
        bool changed;
        uint16_t result;
        bool refused;
    } cases[] = {
        {"28K refused once files are indexed", 5, 32, std::string{kUp} + "A" + kDown + kDown + "A", true, 36, true},
        {"36K accepted", 5, 32, std::string{kDown} + "a", true, 36, false},
        {"any size without files", 0, 32, std::string(4, kUp) + "A", true, 16, false},
        {"up from 16K shows 64K", 0, 16, std::string{kLeft} + "A", true, 64, false},
        {"down from 64K shows 16K", 0, 64, std::string{kRight} + "\xD0", true, 16, false},
        {"a size off the steps starts at its step", 0, 30, "A", true, 28, false},
        {"Esc leaves the size", 0, 32, std::string{kUp} + "\x1b", false, 32, false},
    };
    for (const auto& c : cases) {
        qd::store::cr_set(ss.working, Cw::fil_exist, c.fil_exist);
        qd::store::cr_set(ss.working, Cw::memsiz, c.memsiz);
        // The cases share one screen log, so without clearing it a #273 from an earlier case would
        // count for this one.
        keys.screens.clear();
        keys.type(c.keys);
        EXPECT_EQ(qd::setup::edit_memory_size(env), c.changed) << c.name;
        EXPECT_EQ(word(Cw::memsiz), c.result) << c.name;
        EXPECT_EQ(keys.was_shown("#273"), c.refused) << c.name;
        // An empty queue proves that the editor ended on the last key of the script, neither
        // earlier nor after asking for more.
        EXPECT_EQ(keys.left(), 0u) << c.name;
    }
}

TEST_F(ConfigTest, WordProcessorListInTwoColumns) {
    int count = 0;
    // Five names need three rows, and the result is filled up to two full columns, so six entries
    // come back while count stays 5. An entry is the number in three places, a space and at most
    // 36 characters of the name, which is why the long one ends at 40.
    auto entries = qd::setup::word_processor_entries("Eins\r\nZwei\r\nDrei\r\nVier\r\nF\x81nf mit einem sehr langen Namen der weitergeht\r\n", count);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], "  1 Eins");
    EXPECT_EQ(entries[4].size(), 4u + 36u);
    EXPECT_EQ(entries[5], "");

    write_index_file("qd9.qdx", "Eins\r\nZwei\r\nDrei\r\nVier\r\nFuenf\r\n");
    // A step to the right adds the number of rows in a column: with five entries that is three, so
    // 1 becomes 4.
    keys.type(std::string{kRight} + "A");   // from 1 to 4, the other column
    qd::setup::edit_word_processor(env);
    EXPECT_EQ(word(Cw::wpused), 4);
    const std::string& shown = keys.screens.at(0);
    // A captured screen holds 80 characters per row and one separator, so row r starts at r * 81.
    auto row = [&](int r) { return shown.substr(static_cast<size_t>(r) * 81, 80); };
    EXPECT_EQ(row(5).substr(4, 8), "  1 Eins");
    EXPECT_EQ(row(7).substr(4, 8), "  3 Drei");
    EXPECT_EQ(row(5).substr(42, 8), "  4 Vier");
    EXPECT_EQ(row(6).substr(42, 9), "  5 Fuenf");
    EXPECT_EQ(row(8).substr(0, 60), std::string(60, ' ')) << "three rows per column";

    // The literal is split because a 3 straight after \x08 would be read as part of the hex
    // escape. The 5 is typed and rubbed out, 3 and Enter select entry 3, and A stores it.
    keys.type("5\x08" "3\rA");   // typing, backspace, Enter takes the number
    qd::setup::edit_word_processor(env);
    EXPECT_EQ(word(Cw::wpused), 3);
    keys.type("9");   // more than the entries: not taken
    keys.type("\x1b");
    qd::setup::edit_word_processor(env);
    EXPECT_EQ(word(Cw::wpused), 3);
}

TEST_F(ConfigTest, MissingWordProcessorListShowsTheFileMessage) {
    qd::store::cr_set(ss.working, Cw::wpused, 2);
    qd::setup::edit_word_processor(env);
    EXPECT_TRUE(keys.was_shown("#153"));
    EXPECT_EQ(word(Cw::wpused), 2);
    // The editor must give up before it waits for a key, since there is no list to choose from.
    EXPECT_EQ(keys.reads, 0);
}

TEST_F(ConfigTest, WordWrapWidthLimits) {
    // Widths from 80 to 255 are taken, and others show #324 and leave the 100 set before. Leading
    // zeros do not use up digits: 00255 is 255, and 02560 is refused as too large instead of being
    // cut to a width that fits.
    const struct { const char* keys; uint8_t width; bool refused; } cases[] = {
        {"79A", 100, true}, {"80A", 80, false}, {"255A", 255, false}, {"256A", 100, true},
        {"200\rA", 200, false}, {"0150A", 150, false}, {"0080A", 80, false}, {"00255A", 255, false},
        {"0\rA", 100, false} /* a 0 alone is no number */, {"02560A", 100, true},
    };
    for (const auto& c : cases) {
        // The width is the low byte of its word. The high byte at 115 belongs to something else in
        // the record, so storing the whole word would destroy it.
        ss.working.bytes[114] = 100;
        keys.screens.clear();
        keys.type(c.keys);
        qd::setup::edit_word_wrap(env);
        EXPECT_EQ(ss.working.bytes[114], c.width) << c.keys;
        EXPECT_EQ(ss.working.bytes[115], 0x01) << "high byte kept";
        EXPECT_EQ(keys.was_shown("#324"), c.refused) << c.keys;
    }
}

TEST_F(ConfigTest, SwitchEscLeavesItAsOnEntryAcceptWritesIt) {
    // Space flips the switch. Esc or E after one flip must bring back the value on entry, and no
    // flip may reach the disk before A.
    for (const char* k : {" \x1b", "  \x1b", " E", "\x05"}) {
        keys.type(k);
        qd::setup::edit_switch(env);
        EXPECT_EQ(word(Cw::fnop), 0) << k;
        EXPECT_EQ(disk_record(), record) << k;
    }
    keys.type(" A");
    qd::setup::edit_switch(env);
    EXPECT_EQ(word(Cw::fnop), 1);
    EXPECT_TRUE(keys.was_shown("#115"));
    // edit_switch has written the record itself; no save_step is called here.
    EXPECT_EQ(disk_word(disk_record(), Cw::fnop), 1);
}

TEST_F(ConfigTest, SwitchWhileBusyGoesBack) {
    set_state_letter('c');
    keys.type(" A");
    qd::setup::edit_switch(env);
    // The flip was accepted but could not be written, so memory must return to 0 to agree with the
    // disk.
    EXPECT_EQ(word(Cw::fnop), 0);
    EXPECT_EQ(disk_record(), record);
    EXPECT_TRUE(keys.was_shown("Indexliste wird bearbeitet."));
}

TEST_F(ConfigTest, DisplayModeWrittenOnlyWhileIdle) {
    // Three steps down from 1 would pass 3, and the choice stops there. A wrap would show as
    // another number on disk.
    keys.type(std::string{kDown} + kDown + kDown + "A");   // 1 -> 3, no wrap beyond
    qd::setup::edit_display_mode(env);
    EXPECT_EQ(disk_word(disk_record(), Cw::dispmode), 3);
    set_state_letter('u');
    // The digit picks mode 2 directly, but the write is refused under this letter, so both memory
    // and disk keep the 3 saved above.
    keys.type("2A");
    qd::setup::edit_display_mode(env);
    EXPECT_EQ(word(Cw::dispmode), 3);
    EXPECT_EQ(disk_word(disk_record(), Cw::dispmode), 3);
}

TEST_F(ConfigTest, SaveStepRefusedWhileNotIdle) {
    for (char letter : {'b', 'm', 'u', 'v', 'z'}) {
        set_state_letter(letter);
        keys.screens.clear();
        keys.type(std::string{kDown} + "A");   // memory 32 -> 36
        // The copy must be taken before the editor runs: save_step puts it back when it refuses.
        // That also brings the size back to 32 for the next letter, so each round again goes from
        // 32 to 36.
        const qd::store::ControlRecord before = ss.working;
        ASSERT_TRUE(qd::setup::edit_memory_size(env));
        EXPECT_EQ(word(Cw::memsiz), 36);
        EXPECT_FALSE(qd::setup::save_step(env, before, true)) << letter;
        EXPECT_EQ(disk_record(), record) << letter;
        EXPECT_EQ(word(Cw::memsiz), 32) << "the change is thrown away";
        EXPECT_TRUE(keys.was_shown(letter == 'b' || letter == 'm' || letter == 'u' ? "Indexliste wird bearbeitet."
                                   : letter == 'v' ? "QdUtil w" : "RuRozud gestoppt."))
            << letter;
    }
}

TEST_F(ConfigTest, SaveStepNeverWritesOverABusyList) {
    // The busy program has written its own record meanwhile: an unchanged
    // copy from here must not go over it, neither while it is busy nor once
    // it is done.
    std::string theirs = record;
    // Byte 8 is the low byte of fil_exist, as the last check of this test reads it back.
    theirs[8] = 42;
    write_index_file("qd1.qdx", theirs);
    set_state_letter('c');
    const qd::store::ControlRecord before = ss.working;
    // The last argument says whether the screen changed anything. Even with false the call fails
    // while the list is busy.
    EXPECT_FALSE(qd::setup::save_step(env, before, false));
    EXPECT_EQ(disk_record(), theirs);
    set_state_letter('a');
    // With the list idle the step succeeds without a change of its own, and the newer record is
    // read into memory instead of being overwritten by the older copy.
    EXPECT_TRUE(qd::setup::save_step(env, before, false));
    EXPECT_EQ(disk_record(), theirs);
    EXPECT_EQ(word(Cw::fil_exist), 42) << "the working copy takes the record as written";
}

// Another program changed the record after this run read it (the indexer
// added a file, a removal counted one): every save of menu C and of the
// search characters keeps that change and puts in only what its screen
// changed; both copies in memory then hold the record as written.
TEST_F(ConfigTest, EverySaveKeepsWhatAnotherProgramWroteSinceTheRecordWasRead) {
    const auto at = [](Cw w) { return qd::store::word_offset(w); };
    struct Case {
        const char* screen;
        // The whole way through the menu: the first letter opens the screen, A accepts and E
        // leaves. The screens below O and C need a second E, one for the submenu and one for the
        // menu itself.
        std::string keys;
        std::function<void(std::string&)> change;   // what the screen changes in the record
    };
    const std::vector<Case> cases = {
        {"S switch", "S A E", [&](std::string& r) { r[at(Cw::fnop)] = 1; }},
        {"D display mode", "D2AE", [&](std::string& r) { r[at(Cw::dispmode)] = 2; }},
        {"M memory size", std::string("M") + kDown + "AE", [&](std::string& r) { r[at(Cw::memsiz)] = 36; }},
        {"W word processor", std::string("W") + kDown + "AE", [&](std::string& r) { r[at(Cw::wpused)] = 2; }},
        {"V colours", "V+AE", [&](std::string& r) { r[at(Cw::color1)] = 0x08; }},
        {"O L feature", "OL AEE", [&](std::string& r) { r[at(Cw::features)] ^= 0x20; }},
        {"O B feature", "OB AEE", [&](std::string& r) { r[at(Cw::features)] ^= static_cast<char>(0x80); }},
        {"O D word wrap", "OD90\rAEE", [&](std::string& r) { r[at(Cw::wordwrap)] = 90; }},
        {"G users and groups", "GE", [](std::string&) {}},
        {"C W wildcard", "CW!AEE", [&](std::string& r) { r[at(Cw::wildcard)] = '!'; }},
        {"C O opening parenthesis", "CO<AEE", [&](std::string& r) { r[at(Cw::parenchr)] = '<'; }},
        {"C C closing parenthesis", "CC>AEE", [&](std::string& r) { r[at(Cw::parenchr) + 1] = '>'; }},
        {"C S special characters", "CS+AEE", [](std::string& r) { r[126] = '&'; }},
    };
    write_index_file("qd9.qdx", "Word\r\nWriter\r\n");
    // An editor that changes nothing, so the G case shows that a save without any change of its
    // own still keeps the other program's bytes.
    env.user_group_editor = [](qd::setup::ConfigEnv&) {};
    // The V case needs this: without a colour display the menu refuses the colour screen.
    ASSERT_TRUE(ui->display.color_adapter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        std::string mine = record;
        mine[at(Cw::control_word)] = qd::store::kCwNetworkMode;   // G is offered in network mode only
        write_index_file("qd1.qdx", mine);
        // The order matters: memory is loaded from mine first, and only then is theirs put on
        // disk, so the menu starts from a record that is already out of date.
        reload();
        ss.reference = ss.working;
        std::string theirs = mine;
        theirs[at(Cw::fil_exist)] = 42;
        theirs[at(Cw::files_removed)] = 7;
        theirs[150] = 'X';
        write_index_file("qd1.qdx", theirs);
        keys.type(c.keys);
        qd::setup::configuration_menu(env);
        EXPECT_EQ(keys.left(), 0u);
        // The expected record is theirs with the one change of the screen. Writing the whole
        // working copy would lose fil_exist, files_removed and byte 150; taking only the disk
        // would lose the change.
        std::string want = theirs;
        c.change(want);
        EXPECT_EQ(disk_record(), want);
        const std::string working(ss.working.bytes.begin(), ss.working.bytes.end());
        const std::string reference(ss.reference.bytes.begin(), ss.reference.bytes.end());
        EXPECT_EQ(working, want);
        EXPECT_EQ(reference, want);
    }
}

TEST_F(ConfigTest, ColoursStoredAndShown) {
    // Normal text 07h: foreground 7 -> 8, then its background 0 -> 1.
    keys.type("+" + std::string{kRight} + "+A");
    const qd::store::ControlRecord before = ss.working;
    ASSERT_TRUE(qd::setup::edit_colours(env));
    // An attribute has the background in its high half and the foreground in its low half: 07h
    // becomes 08h, then 18h. The word holds two of them, so with the untouched 70h above it the
    // disk shows 7018h.
    EXPECT_EQ(qd::store::cr_low(ss.working, Cw::color1), 0x18);
    EXPECT_EQ(qd::store::cr_high(ss.working, Cw::color1), 0x70);
    EXPECT_EQ(word(Cw::color2), 0x1F2E);
    ASSERT_TRUE(qd::setup::save_step(env, before, true));
    EXPECT_EQ(disk_word(disk_record(), Cw::color1), 0x7018);
    EXPECT_EQ(qd::ui::style_attribute(*ui, 0), 0x18) << "the screens take the new colours";
}

TEST_F(ConfigTest, ColoursWrapAndLeavingWithChangesAsks) {
    // The change made with - brings up question #10 at the first Esc. The n returns to the editor,
    // the second Esc asks again, and j leaves with the change thrown away.
    keys.type(std::string(2, kLeft) + "-" + "\x1b" + "n" + "\x1b" + "j");
    EXPECT_FALSE(qd::setup::edit_colours(env));
    EXPECT_TRUE(keys.was_shown("#10"));
    EXPECT_EQ(word(Cw::color2), 0x1F2E);
    EXPECT_EQ(keys.left(), 0u) << "n went on editing, j left";

    keys.screens.clear();
    keys.type("\x1b");
    EXPECT_FALSE(qd::setup::edit_colours(env));
    EXPECT_FALSE(keys.was_shown("#10")) << "no change, no question";
}

TEST_F(ConfigTest, ColoursOnlyOnAColourDisplay) {
    dos::Settings s = qdtest::test_settings(root);
    s.monochrome = true;
    start(s);
    // V only brings up the refusal and returns to the menu, where E is still needed to leave.
    keys.type("VE");
    qd::setup::configuration_menu(env);
    EXPECT_TRUE(keys.was_shown("#325"));
    EXPECT_EQ(disk_record(), record);
}

TEST_F(ConfigTest, FeatureSwitchesKeepTheOtherBits) {
    keys.type(" A");
    qd::setup::edit_feature(env, 0x20);
    // The mask is flipped and not set: 1234h has bit 20h on, so it becomes 1214h. The flip of 80h
    // further down then gives 1294h.
    EXPECT_EQ(word(Cw::features), 0x1234 ^ 0x20);
    keys.type(" \x1b");
    qd::setup::edit_feature(env, 0x80);
    EXPECT_EQ(word(Cw::features), 0x1234 ^ 0x20);
    keys.type("B A\x1b");
    // The result tells the caller whether an option was accepted. B, Space and A flip bit 80h, and
    // Esc leaves the submenu without undoing it.
    EXPECT_TRUE(qd::setup::other_options_menu(env));
    EXPECT_EQ(word(Cw::features), 0x1234 ^ 0x20 ^ 0x80);
    keys.type("H\x1b");
    EXPECT_FALSE(qd::setup::other_options_menu(env)) << "help alone is no action";
}

TEST_F(ConfigTest, MenuKeysReachTheirEditorsAndSave) {
    keys.type(std::string("m") + kDown + "A" + "E");
    qd::setup::configuration_menu(env);
    EXPECT_EQ(disk_word(disk_record(), Cw::memsiz), 36);
    EXPECT_TRUE(keys.was_shown("#231"));
    EXPECT_TRUE(keys.was_shown("#359"));
    // G does nothing while the user and group editor is not there.
    keys.screens.clear();
    // No editor is set in env here, so G must be passed over without even the #386 that the
    // missing network mode would show.
    keys.type("GE");
    qd::setup::configuration_menu(env);
    EXPECT_FALSE(keys.was_shown("#386"));
}

// G runs the user and group editor only in network mode, and its record is
// written only while the list is idle.
TEST_F(ConfigTest, UsersAndGroupsKeyNeedsNetworkModeAndAnIdleList) {
    const struct { const char* name; uint16_t control_word; char letter; bool runs, written; } cases[] = {
        {"no network mode", 0, 'a', false, false},
        {"network mode, idle", qd::store::kCwNetworkMode, 'a', true, true},
        {"network mode, busy", qd::store::kCwNetworkMode, 'c', true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The idle case writes 44 to the disk, so the record is laid down afresh for each case.
        write_index_file("qd1.qdx", record);
        set_state_letter(c.letter);
        reload();
        // This has to follow reload, which fills the working record from the disk and would wipe
        // the word out.
        qd::store::cr_set(ss.working, Cw::control_word, c.control_word);
        int runs = 0;
        env.user_group_editor = [&](qd::setup::ConfigEnv& e) {
            ++runs;
            // The change is a marker: whether 44 or the old 32 is on disk tells if the menu saved
            // after the editor returned.
            qd::store::cr_set(e.ss.working, Cw::memsiz, 44);
        };
        keys.screens.clear();
        keys.type("gE");
        qd::setup::configuration_menu(env);
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        EXPECT_EQ(keys.was_shown("#386"), !c.runs);
        EXPECT_EQ(disk_word(disk_record(), Cw::memsiz), c.written ? 44 : 32);
        EXPECT_EQ(keys.left(), 0u);
    }
}

TEST_F(ConfigTest, NumberInputEnds) {
    // The digit '1' passed in counts as typed already, and 3 is the most digits taken. So 23 gives
    // 123, 9999 gives 199 with the rest dropped, and two backspaces after the 2 remove the
    // starting digit too.
    const struct { const char* keys; NumberEnd end; bool digits; unsigned value; } cases[] = {
        {"23\r", NumberEnd::kEnter, true, 123}, {"2\x08\x08\r", NumberEnd::kEnter, false, 0},
        {"9999a", NumberEnd::kAccept, true, 199}, {"2e", NumberEnd::kLeave, false, 0},
    };
    for (const auto& c : cases) {
        keys.type(c.keys);
        qd::setup::NumberResult r = qd::setup::number_input(env, 10, 10, '1', 3);
        EXPECT_EQ(r.end, c.end) << c.keys;
        EXPECT_EQ(r.has_digits, c.digits) << c.keys;
        // Without digits only the way the input ended counts, so the value is not compared.
        if (c.digits) {
            EXPECT_EQ(r.value, c.value) << c.keys;
        }
    }
}

}  // namespace
