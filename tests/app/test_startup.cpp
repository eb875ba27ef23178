// The start-up frame of qdutil: the order of its steps, its early ends and
// their messages, the exit codes and the interrupt handlers, with fake steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/file_layer.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/locate.h"
#include "store/state_letter.h"
#include "../core/recording_screen.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace {

// Turns an expected UTF-8 literal into code page 437. run() converts the captured console output
// the same way, so an expected text with umlauts has to pass through here too, while plain ASCII
// texts can be compared as they stand.
std::string cp(const std::string& utf8) { return dos::utf8_to_cp437(utf8); }

// Handlers standing for whatever was installed before the utility started.
struct OuterBreak {
    // An empty body, so a break raised while this handler is installed simply returns to the code
    // that raised it. The distinct type is what the tests recognise.
    void operator()() const {}
};
struct OuterCriterr {
    uint8_t operator()(uint16_t, uint16_t) const { return 3; }
};

// Identifies the installed handler by the type of the callable it holds, without calling it.
// Wrapping OuterBreak in a lambda before installing it would make this answer false.
bool break_is_outer() { return dos::get_break_handler().target_type() == typeid(OuterBreak); }
bool criterr_is_outer() { return dos::get_criterr_handler().target_type() == typeid(OuterCriterr); }

// Declared ahead because the two classes need each other: RecordingSteps keeps a reference to the
// fixture, and the fixture holds a RecordingSteps by value. The step bodies therefore follow the
// fixture's definition.
class Startup;

// Every step present, each recording its call and answering as the test set it.
class RecordingSteps : public qd::StartupSteps {
public:
    // Runs while the fixture is still being constructed, before trace and the answer fields exist,
    // so it may bind the reference but must not read or write through it.
    explicit RecordingSteps(Startup& t) : t_(t) {}
    void init_modules(qd::RunContext&) override;
    qd::Status identify_user(qd::RunContext& rc) override;
    qd::Status locate_index_list(qd::RunContext&, std::string& path) override;
    qd::Status query_state(qd::RunContext&, int& state, std::string& message) override;
    qd::store::RecordResult read_control_record(qd::RunContext&, uint16_t& rel, uint16_t& cw) override;
    qd::Status resume_removal(qd::RunContext&, int state, std::string& message) override;
    qd::Status read_terminal_profile(qd::RunContext&) override;
    void parse_terminal_profile(qd::RunContext&, bool read) override;
    qd::Status scan_file_set(qd::RunContext&, uint16_t& paragraphs) override;
    qd::Status reserve_screen_text(qd::RunContext&, uint16_t paragraphs, uint16_t& free_p) override;
    qd::Status load_screen_text(qd::RunContext&) override;
    std::string screen_text_line(qd::RunContext&, int line) override;
    void send_init_string(qd::RunContext&) override;
    void setup_screen(qd::RunContext& rc) override;
    void show_underline_cursor(qd::RunContext&) override;
    qd::Status register_activity(qd::RunContext&, char letter, bool check) override;
    void main_menu(qd::RunContext& rc) override;
    void hide_cursor(qd::RunContext&) override;
    void restore_screen(qd::RunContext& rc) override;
    void clear_whole_screen(qd::RunContext&) override;

private:
    Startup& t_;
};

class Startup : public ::testing::Test {
protected:
    // Both outer handlers are installed anew for each test, so a later check that they are back
    // compares against a known starting point.
    void SetUp() override {
        qdtest::start_machine(root);
        dos::set_break_handler(OuterBreak{});
        dos::set_criterr_handler(OuterCriterr{});
    }

    // A fresh run with every answer as it was at the start of the test.
    void fresh_run() {
        rc = std::make_unique<qd::RunContext>();
        trace.clear();
        // The answers assigned here go back to their defaults. identify_status, profile_status,
        // register_status, control_word and the two hooks keep their values, so a table test that
        // varies one of those assigns it in every case.
        locate_status = scan_status = reserve_status = load_status = resume_status = qd::kStatusOk;
        control_status = qd::store::RecordResult::kOk;
        index_state = 1;
        rel_no = 12;
        qd5_paragraphs = 300;
    }

    // Runs the utility once with the fake steps and keeps its console output in code page 437. The
    // trace is not cleared here: a second run in the same test appends to it unless the test
    // clears it or calls fresh_run().
    int run(const std::string& tail) {
        testing::internal::CaptureStdout();
        exit_code = qd::run_utility(*rc, steps, tail);
        out = cp(testing::internal::GetCapturedStdout());
        return exit_code;
    }

    // The trace of a whole run that reaches the menu, from "control" on.
    std::vector<std::string> full_tail() const {
        return {"profile", "parse read", "scan", "reserve 300", "load", "line 146", "line 46", "init string", "setup",
                "line 1", "line 8", "underline", "register u", "menu", "hide", "restore", "register x", "clear"};
    }

    // The answers and the trace are protected members of the fixture, and the steps reach them
    // through their reference.
    friend class RecordingSteps;
    qdtest::TempDir root;
    qdtest::RecordingScreen screen;
    std::unique_ptr<qd::RunContext> rc = std::make_unique<qd::RunContext>();
    RecordingSteps steps{*this};
    std::vector<std::string> trace;
    std::string out;
    int exit_code = -1;

    qd::Status identify_status = qd::kStatusOk, locate_status = qd::kStatusOk;
    qd::store::RecordResult control_status = qd::store::RecordResult::kOk;
    qd::Status profile_status = qd::kStatusOk, scan_status = qd::kStatusOk, reserve_status = qd::kStatusOk,
               load_status = qd::kStatusOk, register_status = qd::kStatusOk, resume_status = qd::kStatusOk;
    std::string resume_message;
    int index_state = 1;
    std::string state_message;
    uint16_t rel_no = 12, control_word = 0, qd5_paragraphs = 300, free_paragraphs = 0;
    // Called from inside the menu step, when start-up is complete and the handlers chosen by the
    // control word are in place. Tests use it to look at that state or to raise a break there.
    std::function<void(qd::RunContext&)> in_menu;
    std::function<void(qd::RunContext&)> on_restore;
};

void RecordingSteps::init_modules(qd::RunContext&) { t_.trace.push_back("init"); }
qd::Status RecordingSteps::identify_user(qd::RunContext& rc) {
    // Records the path as start-up prepared it from the command tail: C:\DATEN arrives with a
    // closing backslash but still in upper case, whereas the locate step gets it in lower case.
    t_.trace.push_back("identify " + rc.command_line.index_path);
    return t_.identify_status;
}
qd::Status RecordingSteps::locate_index_list(qd::RunContext&, std::string& path) {
    t_.trace.push_back("locate " + path);
    // An empty path means the list has to be searched for, and the found directory goes back
    // through the reference. The trace entry above was written before that, so it still shows the
    // empty path.
    if (t_.locate_status == qd::kStatusOk && path.empty()) path = "c:\\qd\\";
    return t_.locate_status;
}
qd::Status RecordingSteps::query_state(qd::RunContext&, int& state, std::string& message) {
    t_.trace.push_back("state");
    state = t_.index_state;
    message = t_.state_message;
    // The query itself succeeds in each test; a list that cannot be used is expressed through the
    // state number and the message instead.
    return qd::kStatusOk;
}
qd::store::RecordResult RecordingSteps::read_control_record(qd::RunContext&, uint16_t& rel, uint16_t& cw) {
    t_.trace.push_back("control");
    rel = t_.rel_no;
    cw = t_.control_word;
    return t_.control_status;
}
qd::Status RecordingSteps::resume_removal(qd::RunContext&, int state, std::string& message) {
    t_.trace.push_back("resume " + std::to_string(state));
    message = t_.resume_message;
    return t_.resume_status;
}
qd::Status RecordingSteps::read_terminal_profile(qd::RunContext&) {
    t_.trace.push_back("profile");
    return t_.profile_status;
}
void RecordingSteps::parse_terminal_profile(qd::RunContext&, bool read) {
    // The flag tells whether the profile file could be read. Parsing still takes place after a
    // failed read, then with the built-in profile.
    t_.trace.push_back(std::string("parse ") + (read ? "read" : "built-in"));
}
qd::Status RecordingSteps::scan_file_set(qd::RunContext&, uint16_t& paragraphs) {
    t_.trace.push_back("scan");
    paragraphs = t_.qd5_paragraphs;
    return t_.scan_status;
}
qd::Status RecordingSteps::reserve_screen_text(qd::RunContext&, uint16_t paragraphs, uint16_t& free_p) {
    // Tracing the size shows that the figure from the file-set scan reaches the reservation
    // unchanged, for example 1280 in the memory case.
    t_.trace.push_back("reserve " + std::to_string(paragraphs));
    free_p = t_.free_paragraphs;
    return t_.reserve_status;
}
qd::Status RecordingSteps::load_screen_text(qd::RunContext&) {
    t_.trace.push_back("load");
    return t_.load_status;
}
std::string RecordingSteps::screen_text_line(qd::RunContext&, int line) {
    // These sixteen lines are the standard messages 0 to 15. Tracing them would bury the order of
    // the other steps.
    if (line < 149 || line > 164) t_.trace.push_back("line " + std::to_string(line));
    // The three closing blanks make trimming visible: the menu prompt must come out with one
    // blank, while a standard message keeps all three.
    return "text " + std::to_string(line) + "   ";
}
void RecordingSteps::send_init_string(qd::RunContext&) { t_.trace.push_back("init string"); }
void RecordingSteps::setup_screen(qd::RunContext& rc) {
    t_.trace.push_back("setup");
    // From here on messages have a screen to go to, which is why a failure after set-up shows up
    // in screen.calls and an earlier one in the console output.
    rc.frame.screen = &t_.screen;
}
void RecordingSteps::show_underline_cursor(qd::RunContext&) { t_.trace.push_back("underline"); }
qd::Status RecordingSteps::register_activity(qd::RunContext&, char letter, bool check) {
    t_.trace.push_back(std::string("register ") + letter + (check ? " check" : ""));
    // Only the registration with 'u' can be made to fail. The closing 'x' succeeds regardless, so
    // a test of a taken-over record still sees the complete way out.
    return letter == 'u' ? t_.register_status : qd::kStatusOk;
}
void RecordingSteps::main_menu(qd::RunContext& rc) {
    t_.trace.push_back("menu");
    if (t_.in_menu) t_.in_menu(rc);
}
void RecordingSteps::hide_cursor(qd::RunContext&) { t_.trace.push_back("hide"); }
void RecordingSteps::restore_screen(qd::RunContext& rc) {
    t_.trace.push_back("restore");
    if (t_.on_restore) t_.on_restore(rc);
}
void RecordingSteps::clear_whole_screen(qd::RunContext&) { t_.trace.push_back("clear"); }

TEST_F(Startup, StepsInOrder) {
    EXPECT_EQ(run("C:\\DATEN"), 0);
    std::vector<std::string> expected = {"init", "identify C:\\DATEN\\", "locate c:\\daten\\", "state", "control"};
    for (const auto& s : full_tail()) expected.push_back(s);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(out, "Suche nach der Indexliste auf .... c:\\daten\\\n");
    EXPECT_FALSE(rc->frame.console_mode);
    EXPECT_EQ(rc->menu_prompt, "text 8 ");
    EXPECT_EQ(rc->line46, "text 46 ");
    EXPECT_EQ(rc->frame.file_layer.drive_prompt, "text 146 ");
    EXPECT_EQ(qd::standard_message(rc->frame, 0), "text 149   ");
    EXPECT_EQ(qd::standard_message(rc->frame, 15), "text 164   ");
    // Six characters and 74 blanks make 80, so the title is expected padded to the full row.
    std::string title = "text 1" + std::string(74, ' ');
    ASSERT_FALSE(screen.calls.empty());
    EXPECT_EQ(screen.calls.front(), "show 1 0 3 [" + title + "]");
}

TEST_F(Startup, EmptyTailSearchesWithoutALineAndTheFoundPathIsKept) {
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(trace[1], "identify ");
    EXPECT_EQ(trace[2], "locate ");
    EXPECT_EQ(rc->store.selected_path, "c:\\qd\\");
}

// The tail has 3 + 150 characters before start-up adds its backslash. The cut leaves "c:\" and 96
// letters, 99 in total, so the closing backslash is lost as well.
TEST_F(Startup, SelectedPathIsCutTo99) {
    std::string tail = "C:\\" + std::string(150, 'X');
    run(tail);
    std::string lowered = "c:\\" + std::string(96, 'x');
    EXPECT_EQ(trace[2], "locate " + lowered);
    EXPECT_EQ(out, "Suche nach der Indexliste auf .... " + lowered + "\n");
}

TEST_F(Startup, EarlyEndsOfThePreamble) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string last_step;   // the step that ended start-up
        std::string message;     // UTF-8
    };
    // In the memory case 640 free paragraphs are reported as 11 K and 1280 needed ones as 21 K:
    // both figures equal paragraphs / 64 + 1. The messages come from the built-in texts, because
    // these runs end before the screen text is loaded.
    const std::vector<Case> cases = {
        {"not found", [&] { locate_status = qd::store::kLocateNotFound; }, "locate ", "Indexliste nicht zu finden. "},
        {"search abandoned", [&] { locate_status = qd::store::kLocateAbandoned; }, "locate ", "Indexliste nicht zu finden. "},
        {"busy state", [&] { index_state = 3; state_message = cp("Indexliste wird bearbeitet. Bitte später nochmals versuchen. "); },
         "state", "Indexliste wird bearbeitet. Bitte später nochmals versuchen. "},
        {"cleaner stopped", [&] { index_state = 23; state_message = "RuRozud gestoppt. "; }, "state", "RuRozud gestoppt. "},
        {"control record", [&] { control_status = qd::store::RecordResult::kFailed; }, "control", "Datei nicht zu finden oder defekt. qd1.qdx"},
        {"release 0", [&] { rel_no = 0; }, "control",
         "Indexliste ist defekt. Falsche Version. Bitte neu installieren.  "},
        {"release 1", [&] { rel_no = 1; }, "control",
         "Indexliste ist defekt. Falsche Version. Bitte neu installieren.  "},
        {"removal still under way", [&] { index_state = 25; resume_status = qd::kStatusBusy; resume_message = "busy "; }, "resume 25",
         "busy "},
        {"file-set scan", [&] { scan_status = qd::kStatusAbandoned; }, "scan", ""},
        {"memory", [&] { reserve_status = qd::status_from_dos(dos::kNotEnoughMemory); qd5_paragraphs = 1280; free_paragraphs = 640; }, "reserve 1280",
         "Nicht genug Speicher frei:   <11>: 11  K verfügbar 21  K gebraucht "},
        {"screen text", [&] { load_status = qd::kOpenDenied; }, "load", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before arrange(), which would otherwise have its answers overwritten by the
        // defaults.
        fresh_run();
        c.arrange();
        EXPECT_EQ(run(""), 0);
        ASSERT_GE(trace.size(), 2u);
        // The entry before last is the step that ended start-up, since "register x" follows it.
        // This proves that no further step ran in between.
        EXPECT_EQ(trace[trace.size() - 2], c.last_step);
        // The activity is marked idle; the console is not cleared under the message.
        EXPECT_EQ(trace.back(), "register x");
        // Without a message nothing at all is printed, not even a line end.
        EXPECT_EQ(out, c.message.empty() ? "" : cp(c.message) + "\n");
        EXPECT_TRUE(rc->frame.console_mode);
        EXPECT_TRUE(break_is_outer());
        EXPECT_TRUE(criterr_is_outer());
    }
}

TEST_F(Startup, AcceptedStatesAndTheResumedRemoval) {
    struct {
        int state;
        bool resumed;
    } cases[] = {{1, false}, {2, false}, {22, true}, {25, true}};
    // States 1 and 2 go straight on, while 22 and 25 first call the resume step with the same
    // number. Release 1 then stops each run, which keeps the expected trace short.
    for (const auto& c : cases) {
        fresh_run();
        index_state = c.state;
        rel_no = 1;  // the resumed run comes before the release check
        EXPECT_EQ(run(""), 0);
        std::vector<std::string> expected = {"init", "identify ", "locate ", "state", "control"};
        if (c.resumed) expected.push_back("resume " + std::to_string(c.state));
        expected.push_back("register x");
        EXPECT_EQ(trace, expected) << c.state;
    }
}

// Unlike the later early ends, this one does not mark the activity idle: the trace stops at the
// identify step, without "register x".
TEST_F(Startup, UserIdentificationFailureEndsAtOnce) {
    struct {
        qd::Status status;
        std::string message;
    } cases[] = {{qd::kStatusBusy, ""}, {qd::kStatusBadUser, "Ungültiger Benutzername angegeben. \n"}, {qd::kStatusReported, ""}};
    for (const auto& c : cases) {
        fresh_run();
        identify_status = c.status;
        EXPECT_EQ(run("c:\\x"), 0);
        EXPECT_EQ(trace, (std::vector<std::string>{"init", "identify c:\\x\\"})) << c.status;
        EXPECT_EQ(out, cp(c.message));
    }
}

TEST_F(Startup, UnreadableProfileIsReportedAndStartUpGoesOn) {
    profile_status = qd::kOpenNotFound;
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(out, cp("Datei nicht zu finden oder defekt. qd6.qdx\n"));
    std::vector<std::string> expected = {"init", "identify ", "locate ", "state", "control"};
    for (const auto& s : full_tail()) expected.push_back(s == "parse read" ? "parse built-in" : s);
    EXPECT_EQ(trace, expected);
}

TEST_F(Startup, FailedActivityCheckEndsTheMenuBeforeItIsDrawn) {
    register_status = qd::kStatusTakenOver;
    rc->frame.user_name = "default operator";
    EXPECT_EQ(run(""), 0);
    std::vector<std::string> expected = {"init", "identify ", "locate ", "state", "control"};
    // Only the menu drops out. Hiding the cursor, restoring the screen, registering 'x' and
    // clearing still follow, as after a normal run.
    for (const auto& s : full_tail())
        if (s != "menu") expected.push_back(s);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(out, "\a\a");   // the messages themselves went to the screen
    ASSERT_GE(screen.calls.size(), 4u);
    EXPECT_EQ(screen.calls[1], "show 0 0 3 [" + cp("Sie   arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz. ") + "]");
}

// The limit applies to the tail as typed: 201 characters are refused with code 1 before
// identification, while 200 pass even though the added backslash makes the path 201 long.
TEST_F(Startup, TooLongCommandTailIsRefused) {
    EXPECT_EQ(run(std::string(201, 'a')), 1);
    EXPECT_EQ(out, "Indexlisten Pfadname ist zu lang. \n");
    EXPECT_EQ(trace, (std::vector<std::string>{"init"}));
    trace.clear();
    EXPECT_EQ(run(std::string(200, 'a')), 0);
    EXPECT_EQ(trace[1], "identify " + std::string(200, 'a') + "\\");
}

TEST_F(Startup, HandlersFollowTheControlWord) {
    // Bit 0 (value 1) replaces the critical-error handler and bit 6 (value 64) the break handler.
    // 0xFFBE is 0xFFFF without those two bits, which shows that no other bit has this effect.
    struct {
        uint16_t control_word;
        bool break_replaced, criterr_replaced;
    } cases[] = {{0, false, false}, {1, false, true}, {64, true, false}, {65, true, true}, {0xFFBE, false, false}};
    for (const auto& c : cases) {
        fresh_run();
        control_word = c.control_word;
        // Starting as true makes the cases that expect a replacement fail if the menu is never
        // reached.
        bool break_outer_inside = true, criterr_outer_inside = true;
        in_menu = [&](qd::RunContext&) {
            break_outer_inside = break_is_outer();
            criterr_outer_inside = criterr_is_outer();
        };
        EXPECT_EQ(run(""), 0);
        EXPECT_EQ(break_outer_inside, !c.break_replaced) << c.control_word;
        EXPECT_EQ(criterr_outer_inside, !c.criterr_replaced) << c.control_word;
        EXPECT_TRUE(break_is_outer());
        EXPECT_TRUE(criterr_is_outer());
    }
}

TEST_F(Startup, CtrlBreakWithTheHandlerInstalledEndsWithCodeOne) {
    control_word = 64 | 1;
    // Writes to stderr because EXPECT_EXIT matches its pattern against the child process's stderr.
    // The text also proves the order: both handlers are already back when the screen is restored.
    on_restore = [](qd::RunContext&) {
        std::fprintf(stderr, "screen restored, outer handlers %s\n",
                     break_is_outer() && criterr_is_outer() ? "back" : "missing");
    };
    in_menu = [](qd::RunContext&) { dos::raise_break(); };
    // The break ends the process, so the run takes place in the death test's child, and nothing it
    // records reaches this process's trace.
    EXPECT_EXIT(qd::run_utility(*rc, steps, ""), testing::ExitedWithCode(1), "screen restored, outer handlers back");
}

TEST_F(Startup, CtrlBreakWithoutTheHandlerGoesToTheOuterOne) {
    control_word = 0;
    bool returned = false;
    in_menu = [&](qd::RunContext&) {
        dos::raise_break();   // the outer handler returns
        returned = true;
    };
    EXPECT_EQ(run(""), 0);
    EXPECT_TRUE(returned);
}

// The store only tells why a list cannot be worked on; start-up says it and
// ends at once with exit code 1, registering nothing.
TEST_F(Startup, EndsAtOnceForAListWithoutStateFileOrAPathTooLong) {
    // This status gives exit code 1, where the other identification failures tested above end with
    // 0.
    identify_status = qd::store::kStateFileMissing;
    EXPECT_EQ(run("c:\\liste"), 1);
    EXPECT_EQ(out, cp("\nIndexliste kann nicht gefunden werden. \nIndexliste heißt jetzt: c:\\liste\\\n\n"));
    EXPECT_EQ(trace, (std::vector<std::string>{"init", "identify c:\\liste\\"}));
    EXPECT_EQ(rc->frame.exit_code, 1);

    // Identification has to succeed again, otherwise the second run would stop before the locate
    // step under test.
    identify_status = qd::kStatusOk;
    locate_status = qd::store::kLocatePathTooLong;
    trace.clear();
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(out, "Indexlisten Pfadname ist zu lang. \n");
    EXPECT_EQ(trace, (std::vector<std::string>{"init", "identify ", "locate "}));
}

}  // namespace
