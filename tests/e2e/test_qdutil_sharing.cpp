// Two programs on one index list, as processes: a holder of the control
// record makes qdutil wait with its busy text; the same user starting qdutil
// on a second workstation (network mode) takes the activity record over and
// the first run ends at its next menu key; another user indexing refuses
// the start.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "../platform/child_process.h"
#include "harness.h"
#include "qdutil_installation.h"

namespace {

using qdtest::Installation;
using qdtest::Launch;
using qdtest::Terminal;

// Takes the name from the password database by effective user id, so USER and LOGNAME play no
// part. Without an entry it is empty.
std::string login() {
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

// The order of `users` decides the slots in qd13.qdx: with {"jemand", login()} the user running
// the test has slot 1. That user is also named as administrator. The word has to be set before
// write_record() puts the control record on disk.
void network_mode(Installation& inst, const std::vector<std::string>& users) {
    inst.set_word(qd::store::Cw::control_word, 0x0008);
    inst.write_record();
    qdtest::write_file(inst.dir / "qd12.qdx", Installation::users_list(login(), users));
}

// With `real_clock` the whole environment list is replaced by the drive mapping alone, dropping
// whatever else inst.qdutil() put there.
Launch qdutil(const Installation& inst, bool real_clock = false) {
    Launch l = inst.qdutil();
    if (real_clock) l.env = {{"QDPC_DRIVES", "C=" + inst.root.str()}};
    return l;
}

// Submenus such as the move menu end in the same prompt, so this tells a menu from a help page or
// message, not which menu it is.
bool menu_up(const Terminal& t) { return t.contains("Ihre Wahl (H = Hilfe, E = Ende):"); }

// Slots count from 0 and take four bytes each, so slot 1 is bytes 4 to 7. A file too short for the
// slot gives an empty string, on which substr(0, 2) is still valid and the comparison simply
// fails.
std::string slot_record(const Installation& inst, size_t slot) {
    std::string b = qdtest::read_file(inst.dir / "qd13.qdx");
    return b.size() >= slot * 4 + 4 ? b.substr(slot * 4, 4) : "";
}

TEST(QdutilSharing, HeldControlRecordIsWaitedFor) {
    Installation inst;
    qdtest::ChildProcess holder;
    ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                             {"QDPC_DRIVES=C=" + inst.root.str()}));
    // The answer has to be in before qdutil starts, or qdutil could reach the record first and
    // never show the busy text.
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    Terminal t;
    ASSERT_TRUE(t.start(qdutil(inst, true)));
    ASSERT_TRUE(t.wait_for_text("Index list is busy; Please wait or press a key to cancel. [qd1]", 8000));
    EXPECT_FALSE(menu_up(t));
    // No key is typed while qdutil waits, since a key would cancel; the release alone must bring
    // the menu.
    ASSERT_EQ(holder.ask("release"), "0");
    ASSERT_TRUE(t.wait_until([&] { return menu_up(t); }, 12000)) << t.screen_text();
    t.type("e");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

TEST(QdutilSharing, SameUserOnASecondWorkstationTakesTheRecordOver) {
    Installation inst;
    network_mode(inst, {"jemand", login()});
    Terminal first, second;
    // The first on the real clock, so its messages stay on the screen for their 2 seconds.
    ASSERT_TRUE(first.start(qdutil(inst, true)));
    ASSERT_TRUE(first.wait_until([&] { return menu_up(first); })) << first.screen_text();
    // Low byte first: 0x13 * 256 + 0x88 = 4864 + 136.
    EXPECT_EQ(slot_record(inst, 1).substr(0, 2), std::string("\x88\x13", 2));   // 5000

    ASSERT_TRUE(second.start(qdutil(inst)));
    ASSERT_TRUE(second.wait_for_text("Möchten Sie fortfahren? (j/n)")) << second.screen_text();
    EXPECT_TRUE(second.contains("arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz."));
    second.type("j");
    ASSERT_TRUE(second.wait_until([&] { return menu_up(second); })) << second.screen_text();
    // Read only once the second menu is up, when the takeover has been written; compared again
    // after the first run has ended.
    const std::string taken = slot_record(inst, 1);

    // The first run's next menu key: both messages, and it ends.
    first.type("h");
    // Both messages pass through row 0, one after the other, before the run ends.
    std::string seen;
    // The second message replaces the first in row 0, so every poll adds the row to `seen`;
    // looking at the final screen could miss one.
    first.wait_until([&] {
        seen += first.row_text(0) + "\n";
        return first.exited();
    }, 10000);
    EXPECT_NE(seen.find("Der Benutzer \" " + login() + "\"   arbeiten mit ViVIDAV bereits auf einem anderen"),
              std::string::npos) << seen;
    EXPECT_NE(seen.find("Ich beende diesen Aufruf von ViVIDAV."), std::string::npos) << seen;
    ASSERT_TRUE(first.wait_exit());
    EXPECT_EQ(first.exit_code(), 0);
    EXPECT_EQ(slot_record(inst, 1), taken) << "the first run left the new owner's record alone";

    // The second keeps working, and leaves idle.
    second.type("h");
    // The menu must be gone before Esc is typed, otherwise the next wait could be met by the old
    // screen.
    ASSERT_TRUE(second.wait_until([&] { return !menu_up(second); }));
    second.type(qdtest::xterm::kEsc);
    ASSERT_TRUE(second.wait_until([&] { return menu_up(second); })) << second.screen_text();
    second.type("e");
    ASSERT_TRUE(second.wait_exit());
    EXPECT_EQ(second.exit_code(), 0);
    // The explicit length keeps the two zero bytes; without it the literal would be an empty
    // string.
    EXPECT_EQ(slot_record(inst, 1).substr(0, 2), std::string("\0\0", 2));
}

TEST(QdutilSharing, RecordsMetAtTheStart) {
    struct Case {
        const char* name;
        // Slot 0 is jemand's, slot 1 the test user's. E8 03 is 3 * 256 + 232 = 1000, where a
        // running menu has 5000.
        std::string record0, record1;
        const char* key;
        bool starts;
        const char* text;
    } cases[] = {
        {"another user indexing", std::string("\xE8\x03\x01\x00", 4), std::string(4, '\0'), "", false,
         "indiziert gerade Dateien mit ViVIDAV."},
        {"own record left over, j", std::string(4, '\0'), std::string("\x88\x13\x05\x00", 4), "j", true,
         "Möchten Sie fortfahren? (j/n)"},
        {"own record left over, J", std::string(4, '\0'), std::string("\x88\x13\x05\x00", 4), "J", true,
         "Möchten Sie fortfahren? (j/n)"},
        {"own record left over, n", std::string(4, '\0'), std::string("\x88\x13\x05\x00", 4), "n", false,
         "Möchten Sie fortfahren? (j/n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        network_mode(inst, {"jemand", login()});
        // Both records are in place before the start, standing in for runs that are not there.
        qdtest::write_file(inst.dir / "qd13.qdx", c.record0 + c.record1);
        Terminal t;
        ASSERT_TRUE(t.start(qdutil(inst)));
        ASSERT_TRUE(t.wait_for_text(c.text)) << t.screen_text();
        if (*c.key) t.type(c.key);
        if (c.starts) {
            ASSERT_TRUE(t.wait_until([&] { return menu_up(t); })) << t.screen_text();
            t.type("e");
        }
        ASSERT_TRUE(t.wait_exit()) << t.screen_text();
        // A refusal exits with 0 too, so the text and the unchanged file are what tell it from a
        // normal end.
        EXPECT_EQ(t.exit_code(), 0);
        if (!c.starts) {
            // A refused start must leave both slots byte for byte, the user's own leftover
            // included.
            EXPECT_EQ(qdtest::read_file(inst.dir / "qd13.qdx"), c.record0 + c.record1);
        }
    }
}

}  // namespace
