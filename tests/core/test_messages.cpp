// The message catalog, the standard message table and the message routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "recording_screen.h"
#include "ui/messages.h"

namespace {

using qd::Msg;

// Checks the message texts byte for byte, then the routines that send them to the console or the
// screen. Expected texts are written in UTF-8 and pass through cp, because the routines are
// compared in CP437 bytes. The fetch table serves the catalog tests and, through its first sixteen
// rows, the standard message test. The routing tests share a fixture with a frame state and a
// recording screen: console output is captured and compared as text, screen output as an ordered
// list of recorded calls.
std::string cp(const std::string& utf8) { return dos::utf8_to_cp437(utf8); }

struct FetchCase {
    Msg msg;
    const char* expected;  // UTF-8, as fetched (trailing blank included)
};

// The first sixteen rows are also indexed by slot number in the standard message test, so they
// must stay in slot order. The later rows are found only through their own msg value.
const FetchCase kFetchCases[] = {
    {Msg::IndexDamaged, "Indexliste ist defekt. "},
    {Msg::StdMsg1, " "},
    {Msg::NotEnoughMemory, "Nicht genug Speicher frei:  "},
    {Msg::IndexNotFound, "Indexliste nicht zu finden. "},
    {Msg::FileNotFound, "Datei nicht zu finden oder defekt. "},
    {Msg::CannotSave, "Abspeichern nicht möglich. "},
    {Msg::StdMsg6, " "},
    {Msg::HelpNotPossible, "Hilfe nicht möglich. "},
    {Msg::KAvailable, " K verfügbar "},
    {Msg::KNeeded, " K gebraucht "},
    {Msg::StdMsg10, " "},
    {Msg::StdMsg11, " "},
    {Msg::StdMsg12, " "},
    {Msg::StdMsg13, " "},
    {Msg::StdMsg14, " "},
    {Msg::StdMsg15, " "},
    {Msg::PathTooLong, "Indexlisten Pfadname ist zu lang. "},
    {Msg::Searching, "Suche nach der Indexliste auf .... "},
    {Msg::WrongVersion, "Falsche Version. Bitte neu installieren.  "},
    {Msg::StateNotFound, "Indexliste kann nicht gefunden werden. "},
    {Msg::StateNowCalled, "Indexliste heißt jetzt: "},
    {Msg::SwitchImpossible, "Indexlisten Umschaltung nicht möglich. < "},
    {Msg::UtilStopped, "QdUtil während der Verarbeitung gestoppt. Bitte neu starten. "},
    {Msg::RurozudStoppedOtherPath, "RuRozud gestoppt. RuRozud mit anderem Pfadnamen erneut starten.  "},
    {Msg::RurozudStopped, "RuRozud gestoppt, bitte nochmals aufrufen. "},
    {Msg::IndexBeingProcessed, "Indexliste wird bearbeitet. Bitte später nochmals versuchen. "},
    {Msg::YourUserName, "Ihr Benutzername lautet:  "},
    {Msg::EnterUserName, "Bitte geben Sie Ihren Benutzernamen ein:  "},
    {Msg::Unknown, " <Unbekannt>  "},
    {Msg::TheUser, "Der Benutzer \" "},
    {Msg::QuoteBlank, "\"  "},
    {Msg::IndexingActive, "indiziert gerade Dateien mit ViVIDAV. "},
    {Msg::CleaningActive, "optimiert die Indexliste mit RuROZUD. "},
    {Msg::ListingActive, "erstellt mit QdLIST eine Liste der Schlüsselwörter. "},
    {Msg::UtilityActive, "bearbeitet die Indexliste mit dem Dienstprogramm. "},
    {Msg::You, "Sie  "},
    {Msg::WorkingElsewhere, " arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz. "},
    {Msg::ContinueQuestion, "Möchten Sie fortfahren? (j/n)  "},
    {Msg::Busy, "Die Indexliste wird gerade bearbeitet, einen Moment bitte... "},
    {Msg::Ending, "Ich beende diesen Aufruf von ViVIDAV. "},
    {Msg::InvalidUser, "Ungültiger Benutzername angegeben. "},
    {Msg::InvalidGroup, "Ungültiger Gruppenname angegeben. "},
    {Msg::GroupExists, "Diese Gruppe existiert schon.  "},
    {Msg::UserExists, "Dieser Benutzername existiert schon.  "},
    {Msg::TooManyGroups, "Zu viele Gruppennamen. "},
    {Msg::NotFound, "Nicht gefunden. "},
    {Msg::GroupsRenewing, "Gruppenliste wird erneuert, bitte später nochmals versuchen. "},
    {Msg::InvalidAdministrator, "Ungültiger Administrator Name angegeben.  "},
    {Msg::All, "Alle "},
    {Msg::TooManyApplications, "Anwendungen übertroffen. "},
    {Msg::ProgramAbort, "Programm Abbruch. "},
    {Msg::ErrorOpening, "Fehler beim Öffnen  "},
    {Msg::PressKey, " Drücken Sie eine Taste um fortzufahren.  "},
    {Msg::GiveAdministrator, "Geben Sie einen Administrator Namen für diese Indexliste an. "},
    {Msg::CharUsedAsParen, "Dieses Zeichen wird bereits als Klammer auf und zu Zeichen benutzt "},
    {Msg::InvalidCharsChosen, "Unzulässige Zeichen ausgewählt "},
    {Msg::NotImplemented, " DIESE FUNKTION WURDE NOCH NICHT IMPLEMENTIERT! DRÜCKEN SIE <ENTER> "},
};

TEST(Catalog, EveryMessageFetchedExactly) {
    // Works as long as the enumerators count up from 0 and NotImplemented is the last one: its
    // value plus one is then the number of messages. A message added before it without a row here
    // stops the test before the loop.
    ASSERT_EQ(std::size(kFetchCases), static_cast<std::size_t>(Msg::NotImplemented) + 1);
    for (const FetchCase& c : kFetchCases) {
        // Puts the UTF-8 text into a failure report, where the CP437 bytes being compared would be
        // hard to read.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(qd::fetch_message(90, c.msg), cp(c.expected));
    }
}

// The bytes are spelled out here instead of going through cp, so a mistake in the conversion
// cannot hide the same mistake in the catalog. A hex escape runs on over following hex digits; the
// letters g and t after these end it.
TEST(Catalog, TextsAreCodePage437Bytes) {
    EXPECT_EQ(qd::fetch_message(90, Msg::CannotSave), "Abspeichern nicht m\x94glich. ");
    EXPECT_EQ(qd::fetch_message(90, Msg::KAvailable), " K verf\x81gbar ");
    EXPECT_EQ(qd::fetch_message(90, Msg::StateNowCalled), "Indexliste hei\xE1t jetzt: ");
}

TEST(Catalog, ShortCountCutsAndNeverExceedsNinety) {
    // The count includes the closing blank: 8 leaves seven characters of text and one blank.
    EXPECT_EQ(qd::fetch_message(8, Msg::IndexDamaged), "Indexli ");
    EXPECT_EQ(qd::fetch_message(1, Msg::IndexDamaged), " ");
    // Even a count of 0 yields the blank, so the result is one byte longer than asked for.
    EXPECT_EQ(qd::fetch_message(0, Msg::IndexDamaged), " ");
    EXPECT_EQ(qd::fetch_message(500, Msg::IndexDamaged), "Indexliste ist defekt. ");
    // The size is in CP437 bytes, one for each umlaut, with the closing blank included in the 90.
    for (const FetchCase& c : kFetchCases) EXPECT_LE(qd::fetch_message(90, c.msg).size(), 90u);
}

// This form puts a blank in front and makes sure of one at the end, without doubling a blank the
// text already has. PressKey starts with two because its text brings one of its own. There is no
// count to pass.
TEST(Catalog, ZeroTerminatedFetch) {
    struct {
        Msg msg;
        const char* expected;
    } cases[] = {
        {Msg::All, " Alle "},
        {Msg::StdMsg1, " "},                               // empty message: a single blank
        {Msg::You, " Sie - "},                             // '-' copied like any other character
        {Msg::GroupExists, " Diese Gruppe existiert schon. "},  // already ends in a blank
        {Msg::ErrorOpening, " Fehler beim Öffnen "},
        {Msg::PressKey, "  Drücken Sie eine Taste um fortzufahren. "},
        {Msg::InvalidCharsChosen, " Unzulässige Zeichen ausgewählt "},
        {Msg::NotImplemented, "  DIESE FUNKTION WURDE NOCH NICHT IMPLEMENTIERT! DRÜCKEN SIE <ENTER> "},
    };
    for (const auto& c : cases) EXPECT_EQ(qd::fetch_message_z(c.msg), cp(c.expected)) << c.expected;
}

TEST(StandardMessages, LoadedFromCatalogAndReloadedWithCut) {
    qd::FrameState fs;
    qd::load_standard_messages(fs);
    // Slot i is compared with row i of the fetch table, which ties the order of those rows to the
    // slots.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(qd::standard_message(fs, i), cp(kFetchCases[i].expected));

    std::string lines[16];
    for (int i = 0; i < 16; ++i) lines[i] = "line " + std::to_string(149 + i);
    lines[3] = std::string(120, 'x');
    qd::reload_standard_messages(fs, lines);
    EXPECT_EQ(qd::standard_message(fs, 0), "line 149");
    EXPECT_EQ(qd::standard_message(fs, 15), "line 164");
    // A reloaded line is cut to 85 characters: of the 120 given, 35 are dropped.
    EXPECT_EQ(qd::standard_message(fs, 3), std::string(85, 'x'));
    // An index just outside 0 to 15, on either side, gives an empty text instead of reading past
    // the table.
    EXPECT_EQ(qd::standard_message(fs, 16), "");
    EXPECT_EQ(qd::standard_message(fs, -1), "");
}

// ---- routing ---------------------------------------------------------------

class Messages : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so changes to fs and recorded calls do not
    // carry over. After this load the state still routes to the console; a test that wants the
    // screen calls screen_mode first.
    void SetUp() override { qd::load_standard_messages(fs); }
    // Both settings are needed: the flag alone leaves no screen to draw on, and a screen alone is
    // passed over while console mode is on.
    void screen_mode() {
        fs.console_mode = false;
        fs.screen = &screen;
    }
    // Runs `f` and returns what it wrote to the standard output, as CP437 bytes.
    template <class F>
    std::string console_of(F f) {
        // GoogleTest allows one capture of the standard output at a time, so calls of console_of
        // must not be nested.
        testing::internal::CaptureStdout();
        f();
        // The program's console output is taken as UTF-8 and turned back into CP437, so it can be
        // compared with the same cp texts as the screen calls.
        return cp(testing::internal::GetCapturedStdout());
    }
    qd::FrameState fs;
    qdtest::RecordingScreen screen;
};

TEST_F(Messages, ConsoleModeWritesOneLineAndNeverWaits) {
    fs.screen = &screen;  // present, but console mode still routes to the standard output
    EXPECT_EQ(console_of([&] { qd::ui::show_message(fs, "Hallo"); }), "Hallo\n");
    // Kind 1 selects the "cannot save" text and kind 0 the "not found" text; the file name follows
    // the text's closing blank directly.
    EXPECT_EQ(console_of([&] { qd::ui::show_file_error(fs, 1, "qd1.qdx"); }),
              cp("Abspeichern nicht möglich. qd1.qdx\n"));
    EXPECT_TRUE(screen.calls.empty());
}

TEST_F(Messages, ScreenModeShowsOnRowWaitsAndClearsRowZero) {
    screen_mode();
    std::string out = console_of([&] {
        qd::ui::show_message(fs, "Hallo");
        qd::ui::show_file_error(fs, 0, "qd6.qdx");
    });
    EXPECT_EQ(out, "");
    // The first number after show or clear is the row. A plain message uses row 0 and a file error
    // row 1, yet both end by clearing row 0, so the file error stays on row 1. The order of the
    // entries counts, since the whole list is compared.
    std::vector<std::string> expected = {
        "show 0 0 3 [Hallo]", "wait 200", "clear 0",
        // The title row is cleared before a file error goes on it: nothing of the title reads on behind it.
        "clear 1", "show 1 0 3 [" + cp("Datei nicht zu finden oder defekt. qd6.qdx") + "]", "wait 200", "clear 0",
    };
    EXPECT_EQ(screen.calls, expected);
}

// The cut applies to the message alone; the line end comes on top, giving 256 bytes.
TEST_F(Messages, ShowMessageCutsAt255) {
    std::string out = console_of([&] { qd::ui::show_message(fs, std::string(300, 'a')); });
    EXPECT_EQ(out, std::string(255, 'a') + "\n");
}

// Each row is one combination of kind, flags, destination and pause. Kind 1 gives the saving text,
// while 0 and -1 both give the other. Flag 0x0100 clears row 24 before the report and 0x0200
// clears it at the very end, after the key. Destination 1 draws on row 1 and 0 writes to the
// console. A pause flushes and then waits for a key, on the screen object even when the text went
// to the console.
TEST_F(Messages, FileErrorReportFlagsAndDestinations) {
    const std::string text0 = cp("Datei nicht zu finden oder defekt. qd3.qdx");
    const std::string text1 = cp("Abspeichern nicht möglich. qd3.qdx");
    struct Case {
        int kind;
        uint16_t flags;
        int destination, pause;
        std::vector<std::string> calls;
        bool to_console;
    };
    const std::vector<Case> cases = {
        {0, 0x0000, 1, 0, {"clear 1", "show 1 0 0 [" + text0 + "]"}, false},
        {-1, 0x0000, 1, 0, {"clear 1", "show 1 0 0 [" + text0 + "]"}, false},
        {1, 0x0100, 1, 0, {"clear 24", "clear 1", "show 1 0 0 [" + text1 + "]"}, false},
        {1, 0x0200, 1, 1, {"clear 1", "show 1 0 0 [" + text1 + "]", "flush", "key", "clear 24"}, false},
        {0, 0x0200, 0, 0, {"clear 24"}, true},
        {0, 0x0000, 0, 1, {"flush", "key"}, true},
    };
    screen_mode();
    for (const Case& c : cases) {
        // All rows share the fixture's recorder, so the calls of the row before must go first.
        screen.calls.clear();
        std::string out = console_of([&] { qd::ui::report_file_error(fs, c.kind, c.flags, c.destination, c.pause, "qd3.qdx"); });
        EXPECT_EQ(screen.calls, c.calls) << "flags " << c.flags;
        EXPECT_EQ(out, c.to_console ? (c.kind == 1 ? text1 : text0) + "\n" : "") << "flags " << c.flags;
    }
}

// Console mode overrides all the screen work: destination 1, the pause and the row clearing of
// flag 0x0100 leave no call behind.
TEST_F(Messages, FileErrorReportInConsoleModeIgnoresDestinationAndPause) {
    fs.screen = &screen;
    std::string out = console_of([&] { qd::ui::report_file_error(fs, 0, 0x0100, 1, 1, "qd6.qdx"); });
    EXPECT_EQ(out, cp("Datei nicht zu finden oder defekt. qd6.qdx\n"));
    EXPECT_TRUE(screen.calls.empty());
}

TEST_F(Messages, FileErrorReportCutsAt100) {
    std::string name(200, 'n');
    std::string out = console_of([&] { qd::ui::report_file_error(fs, 0, 0, 0, 0, name); });
    // The fixed text takes 35 bytes, so 65 of the 200 letters of the name fit into the 100. The
    // line end is added after the cut.
    std::string expected = cp("Datei nicht zu finden oder defekt. ") + name;
    EXPECT_EQ(out, expected.substr(0, 100) + "\n");
}

TEST_F(Messages, FileErrorReportCanEndTheProgram) {
    // Flag 0x0001 ends the process with code 1. EXPECT_EXIT runs the call in a child process, so
    // the test program itself goes on.
    EXPECT_EXIT(qd::ui::report_file_error(fs, 1, 0x0001, 0, 0, "qd1.qdx"), testing::ExitedWithCode(1), "");
}

// ---- memory messages -------------------------------------------------------

TEST_F(Messages, ShortMemoryMessage) {
    struct {
        // The free amount comes before the needed one here, the reverse of build_memory_message.
        // Both are uint16_t, so the compiler would not notice a swap. 64 units make one K: 640
        // free gives 10 and 63 gives 0, while a need of 0 or 63 is shown as 1.
        uint16_t location, free_p, needed_p;
        const char* expected;
    } cases[] = {
        {11, 640, 1280, "Nicht genug Speicher frei:  <11>: 10 K verfügbar ;  20 K gebraucht "},
        {0, 63, 0, "Nicht genug Speicher frei:  <0>: 0 K verfügbar ;  1 K gebraucht "},
        {7, 65535, 63, "Nicht genug Speicher frei:  <7>: 1023 K verfügbar ;  1 K gebraucht "},
    };
    for (const auto& c : cases) {
        std::string out = console_of([&] { qd::ui::show_memory_shortage(fs, c.location, c.free_p, c.needed_p); });
        EXPECT_EQ(out, cp(c.expected) + "\n");
    }
}

TEST_F(Messages, LongMemoryMessage) {
    struct {
        // Here the needed amount comes first. Each figure is p / 64 + 1, so 1280 and 640 give 21
        // and 11. Needs of 700 and 650 free both give 11, and the free figure drops to 10 so that
        // the message never shows equal amounts.
        uint16_t location, needed_p, free_p;
        // Limits the finished text in bytes: 30 ends it right after the opening angle bracket,
        // before the location number.
        int max_length;
        const char* expected;
    } cases[] = {
        // p / 64 + 1 each
        {11, 1280, 640, 90, "Nicht genug Speicher frei:   <11>: 11  K verfügbar 21  K gebraucht "},
        // equal after rounding: the free figure is lowered
        {11, 700, 650, 90, "Nicht genug Speicher frei:   <11>: 10  K verfügbar 11  K gebraucht "},
        {0, 0, 0, 90, "Nicht genug Speicher frei:   <0>: 0  K verfügbar 1  K gebraucht "},
        {3, 65535, 65535, 90, "Nicht genug Speicher frei:   <3>: 1023  K verfügbar 1024  K gebraucht "},
        {11, 1280, 640, 30, "Nicht genug Speicher frei:   <"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qd::build_memory_message(fs, c.location, c.needed_p, c.free_p, c.max_length), cp(c.expected));
}

// ---- status reporter -------------------------------------------------------

TEST_F(Messages, ReportStatusEveryCode) {
    const std::string busy = "Die Indexliste wird gerade bearbeitet, einen Moment bitte... \n";
    struct {
        // Codes without a text of their own, 0 among them, are reported by number, unsigned, so
        // 65535 does not turn into -1. Code 2 prints nothing at all, not even a line end. Codes 1
        // and 12 share the busy text.
        uint16_t code;
        std::string expected;
    } cases[] = {
        {0, "Unknown error #0\n"},
        {1, busy},
        {2, ""},
        {3, "Nicht genug Speicher frei:  \n"},
        {4, "Ungültiger Benutzername angegeben. \n"},
        {5, "Ungültiger Gruppenname angegeben. \n"},
        {6, "Unknown error #6\n"},
        {7, "Diese Gruppe existiert schon.  \n"},
        {8, "Dieser Benutzername existiert schon.  \n"},
        {9, "Zu viele Gruppennamen. \n"},
        {10, "Unknown error #10\n"},
        {11, "Nicht gefunden. \n"},
        {12, busy},
        {13, "Gruppenliste wird erneuert, bitte später nochmals versuchen. \n"},
        {14, "Ungültiger Administrator Name angegeben.  \n"},
        {16, "Unknown error #16\n"},
        {101, "Unknown error #101\n"},
        {65535, "Unknown error #65535\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_of([&] { qd::ui::report_status(fs, static_cast<qd::Status>(c.code)); }), cp(c.expected)) << "code " << c.code;
}

// A bell precedes each of the two messages. The two placeholder user names give "Sie" instead of a
// quoted name, and "Default Operator " shows that case and a trailing blank do not matter. With
// "hans" the name stands between two catalog texts, whose own blanks explain the gap after the
// opening quote.
TEST_F(Messages, ReportStatusTakenOver) {
    const std::string tail = " arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz. \n"
                             "\aIch beende diesen Aufruf von ViVIDAV. \n";
    struct {
        const char* user;
        std::string expected;
    } cases[] = {
        {"default operator", "\aSie  " + tail},
        {"unnamed station", "\aSie  " + tail},
        {"Default Operator ", "\aSie  " + tail},
        {"hans", "\aDer Benutzer \" hans\"  " + tail},
    };
    for (const auto& c : cases) {
        fs.user_name = c.user;
        EXPECT_EQ(console_of([&] { qd::ui::report_status(fs, qd::kStatusTakenOver); }), cp(c.expected)) << c.user;
    }
}

TEST_F(Messages, ReportStatusOnScreenBellsGoToTheConsole) {
    screen_mode();
    fs.user_name = "default operator";
    std::string out = console_of([&] { qd::ui::report_status(fs, qd::kStatusTakenOver); });
    // The bells are the only console output in screen mode. The texts go to the screen without
    // them, and the first is waited for and cleared before the second appears on the same row.
    EXPECT_EQ(out, "\a\a");
    std::vector<std::string> expected = {
        "show 0 0 3 [" + cp("Sie   arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz. ") + "]",
        "wait 200", "clear 0",
        "show 0 0 3 [Ich beende diesen Aufruf von ViVIDAV. ]", "wait 200", "clear 0",
    };
    EXPECT_EQ(screen.calls, expected);
}

}  // namespace
