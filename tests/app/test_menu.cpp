// qdutil run in-process on a real index list with a scripted keyboard and
// the headless display: the main menu's drawing and redraw rules, its
// activity check, and start-up waiting on a busy state letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/run_context.h"
#include "app/startup.h"
#include "app/steps.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/control_record.h"
#include "store/removal.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "../e2e/qdutil_installation.h"

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
std::string row(int r) { return trimmed(dos::video_row_text(r)); }

// Key presses one at a time; `look` sees the screen before press n.
class Keys : public dos::KeySource {
public:
    explicit Keys(std::vector<std::string> presses) : presses_(presses.begin(), presses.end()) {}
    int read() override {
        if (presses_.empty()) return -1;
        if (!started_ && look) look(number);
        started_ = true;
        int b = static_cast<unsigned char>(presses_.front()[0]);
        presses_.front().erase(0, 1);
        if (presses_.front().empty()) {
            presses_.erase(presses_.begin());
            started_ = false;
            number++;
        }
        return b;
    }
    bool waiting() override { return started_ && !presses_.empty(); }
    std::function<void(int)> look;
    int number = 0;

private:
    std::vector<std::string> presses_;
    bool started_ = false;
};

// The utility's steps, but the activity record stands for the users
// module: counted, and taken over by another workstation when the test says so.
class CountedActivity : public qd::UtilitySteps {
public:
    qd::Status register_activity(qd::RunContext&, char letter, bool) override {
        activity.push_back(letter);
        bool taken = letter == 'u' && fail_from_check > 0 &&
                     static_cast<int>(std::count(activity.begin(), activity.end(), 'u')) >= fail_from_check;
        return taken ? qd::kStatusTakenOver : qd::kStatusOk;
    }
    std::string activity;
    int fail_from_check = 0;   // the n-th check of `u` and every later one fail; 0 never
};

class App : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(inst.root);
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
    }
    // A run that starts afresh: its screen, menu and operations as the utility's.
    void fresh_run() { rc = std::make_unique<qd::RunContext>(); }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }
    static std::string kit(const std::string& name) { return qdtest::read_file(qdtest::binary_path("kit/" + name)); }

    uint8_t run(std::vector<std::string> presses, std::function<void(int)> look = {}) {
        keys = std::make_unique<Keys>(std::move(presses));
        keys->look = std::move(look);
        dos::set_key_source(keys.get());
        testing::internal::CaptureStdout();
        uint8_t code = qd::run_utility(*rc, steps, "C:\\QD");
        out = testing::internal::GetCapturedStdout();
        return code;
    }

    qdtest::Installation inst;
    std::filesystem::path dir = inst.dir;
    std::unique_ptr<qd::RunContext> rc = std::make_unique<qd::RunContext>();
    CountedActivity steps;
    std::string& activity = steps.activity;
    int& fail_from_check = steps.fail_from_check;
    std::unique_ptr<Keys> keys;
    std::string out;
};

TEST_F(App, ReleaseText) {
    EXPECT_EQ(qd::release_text(2), "2.00");
    EXPECT_EQ(qd::release_text(12), "2.10");
    EXPECT_EQ(qd::release_text(101), "2.99");
    EXPECT_EQ(qd::release_text(802), "1.000");
}

TEST_F(App, KeysWithoutFunctionClearTheBannerAndDoNotRedraw) {
    std::vector<std::string> banner, items;
    // Operations that have not been built do nothing, like any other key.
    EXPECT_EQ(run({"x", "q", "9", "h", "e", "e"}, [&](int) {
                  banner.push_back(row(20) + "|" + row(23));
                  items.push_back(row(7));
              }),
              0);
    ASSERT_EQ(banner.size(), 6u);
    EXPECT_EQ(banner[0], std::string(37, ' ') + "ViVIDAV|" + std::string(38, ' ') + "2.10");
    for (int i = 1; i <= 3; i++) EXPECT_EQ(banner[i], "|") << i;
    EXPECT_EQ(banner[5], banner[0]);   // help redraws the menu with its banner
    for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(items[i], std::string(25, ' ') + "L  Liste der indizierten Dateien") << i;
    // The activity check ran only for the help key; leaving registered idle.
    EXPECT_EQ(activity, "uux");
}

TEST_F(App, OperationsRedrawAsTheyAsk) {
    struct Case {
        const char* key;
        bool grid;
        bool redrawn;
    } cases[] = {{"l", false, false}, {"l", true, true}, {"R", false, false}, {"c", false, true}, {"A", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.grid ? " grid" : ""));
        rc->menu = qd::MenuState{};
        auto op = [&](qd::RunContext&) {
            qd::ui::clear_rows(rc->ui, 0, 0, 24);   // an operation's own screen
            return c.grid;
        };
        rc->operations = qd::MenuOperations{};
        rc->operations.list_files = rc->operations.remove_files = rc->operations.configure =
            rc->operations.label_directories = op;
        std::string after;
        run({c.key, "e"}, [&](int n) {
            if (n == 1) after = row(7);
        });
        EXPECT_EQ(!after.empty(), c.redrawn) << after;
    }
}

TEST_F(App, EveryOperationKeyRunsItsOperationAfterTheActivityCheck) {
    using Ops = qd::MenuOperations;
    struct Case {
        std::string keys;   // upper case, lower case, function key of the PC profile
        qd::MenuOperation Ops::*operation;
    } cases[] = {
        {std::string("Ll\0;", 4), &Ops::list_files},        {std::string("Rr\0<", 4), &Ops::remove_files},
        {std::string("Cc\0=", 4), &Ops::configure},         {std::string("Mm\0>", 4), &Ops::move_index_list},
        {std::string("Tt\0?", 4), &Ops::move_documents},    {std::string("Aa\0@", 4), &Ops::label_directories},
        {std::string("Gg\0A", 4), &Ops::sub_index_list},    {std::string("Dd\0B", 4), &Ops::delete_index_list},
    };
    for (const Case& c : cases) {
        std::vector<std::string> presses = {c.keys.substr(0, 1), c.keys.substr(1, 1), c.keys.substr(2, 2)};
        for (const std::string& key : presses) {
            for (int taken : {0, 2}) {
                SCOPED_TRACE(c.keys.substr(0, 1) + " as byte " + std::to_string(static_cast<uint8_t>(key.back())) +
                             (taken ? ", record taken over" : ""));
                rc->menu = qd::MenuState{};
                rc->operations = Ops{};
                std::string ran;
                for (qd::MenuOperation Ops::*op :
                     {&Ops::list_files, &Ops::remove_files, &Ops::configure, &Ops::move_index_list,
                      &Ops::move_documents, &Ops::label_directories, &Ops::sub_index_list, &Ops::delete_index_list}) {
                    rc->operations.*op = [&, op](qd::RunContext&) {
                        // The check of this operation's key came first.
                        ran += op == c.operation && activity == "uu" ? "right" : "wrong";
                        return false;
                    };
                }
                activity.clear();
                fail_from_check = taken;
                EXPECT_EQ(run({key, "e"}), 0);
                EXPECT_EQ(ran, taken ? "" : "right");
                EXPECT_EQ(activity, "uux");
            }
        }
    }
}

TEST_F(App, LeavingKeysLeaveAtOnceWithoutAnActivityCheck) {
    for (const std::string& key : {std::string("E"), std::string("e"), std::string("\x1b"), std::string("\x05"),
                                   std::string("\0D", 2)}) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(key.back())));
        rc->menu = qd::MenuState{};
        activity.clear();
        fail_from_check = 2;   // a check after the start would end the run with a report
        EXPECT_EQ(run({key, "x"}), 0);
        EXPECT_EQ(activity, "ux");
        EXPECT_EQ(keys->number, 1);   // nothing read after the leaving key
    }
}

TEST_F(App, TakenOverActivityEndsTheMenu) {
    bool ran = false;
    rc->operations.list_files = [&](qd::RunContext&) { return ran = true; };
    fail_from_check = 2;   // the check before the menu passes, the next one finds the record taken
    EXPECT_EQ(run({"x", "L", "L"}), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(keys->number, 2);   // the menu ended: the second L was never read
    EXPECT_EQ(activity, "uux");
}

// The files of the index list, name and bytes, to show that a refused start
// wrote none of them (the activity file lies in the program directory).
std::map<std::string, std::string> index_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "qd13.qdx") files[e.path().filename().string()] = qdtest::read_file(e.path());
    return files;
}

// The names of the files that differ between two such snapshots.
std::string changed_files(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, bytes] : after) {
        auto was = before.find(name);
        if (was == before.end()) names += " " + name + " (new)";
        else if (was->second != bytes) names += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) names += " " + name + " (gone)";
    return names;
}

TEST_F(App, DamagedIndexListIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;   // as the console shows it (UTF-8)
    };
    const std::string record = qdtest::read_file(dir / "qd1.qdx");
    const std::vector<Case> cases = {
        // A short control record would come back from the next write as a
        // whole one with zeros in the fields the other programs keep.
        {"control record of 100 bytes", [&] { qdtest::write_file(dir / "qd1.qdx", record.substr(0, 100)); },
         "Datei nicht zu finden oder defekt. qd1.qdx"},
        {"control record of 199 bytes", [&] { qdtest::write_file(dir / "qd1.qdx", record.substr(0, 199)); },
         "Datei nicht zu finden oder defekt. qd1.qdx"},
        // Two letters at once: which of them holds, no program can tell.
        {"two state files", [&] { qdtest::write_file(dir / "qd7b.qdx", ""); },
         "Indexliste wird bearbeitet. Bitte später nochmals versuchen. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::write_file(dir / "qd1.qdx", record);
        c.arrange();
        std::map<std::string, std::string> before = index_files(dir);
        fresh_run();
        // The word-processor screen left and its save step, then leaving:
        // what a start let through would write.
        EXPECT_EQ(run({"C", "W", "\x1b", "e", "e"}), 0);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(dos::video_in_use());
        EXPECT_EQ(changed_files(before, index_files(dir)), "");
        std::filesystem::remove(dir / "qd7b.qdx");
    }
}

// A register of four files, file 2 removed already, and the control record counting them.
void four_files(qdtest::Installation& inst) {
    std::string reg;
    for (int k = 1; k <= 4; ++k) {
        std::string r(21, '\0');
        std::string name = "F" + std::to_string(k) + ".TXT";
        r[0] = static_cast<char>(k == 2 ? 0 : name.size());
        name.copy(&r[1], name.size());
        reg += r;
    }
    qdtest::write_file(inst.dir / "qd3.qdx", reg);
    inst.set_word(qd::store::Cw::fil_exist, 4);
    inst.set_word(qd::store::Cw::files_removed, 1);
    inst.write_record();
}

TEST_F(App, RemovalMeetingTwoStateFilesStopsBeforeItsFirstWrite) {
    four_files(inst);
    std::map<std::string, std::string> before;
    std::string on_row_3;
    // The second state file appears after the start, while the menu is up.
    EXPECT_EQ(run({"R", "\r", "R", "j", "e"},
                  [&](int n) {
                      if (n == 0) {
                          qdtest::write_file(dir / "qd7b.qdx", "");
                          before = index_files(dir);
                      }
                      if (n == 4) on_row_3 = row(3);
                  }),
              0);
    EXPECT_EQ(changed_files(before, index_files(dir)), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "qdutmp.qdx"));
    EXPECT_EQ(on_row_3, "") << "the refusal was shown and cleared";
}

TEST_F(App, StartDuringALiveRemovalIsRefusedAndLeavesItToItsRun) {
    four_files(inst);
    // Another run on this PC, in the middle of removing files 1 and 3.
    qd::FrameState other_frame;
    qd::store::StoreState other;
    other.selected_path = "c:\\qd\\";
    ASSERT_EQ(qd::store::read_control_record(other_frame, other.selected_path, other.working), qd::store::RecordResult::kOk);
    auto live = std::make_unique<qd::store::Removal>(other_frame, other, false);
    ASSERT_EQ(live->begin({1, 3}), qd::kStatusOk);
    std::map<std::string, std::string> before = index_files(dir);

    EXPECT_EQ(run({"e"}), 0);
    EXPECT_NE(out.find("Indexliste wird bearbeitet. Bitte sp"), std::string::npos) << out;
    EXPECT_FALSE(dos::video_in_use());
    EXPECT_EQ(changed_files(before, index_files(dir)), "");

    // That run ends its removal; the count holds each file once.
    EXPECT_EQ(live->mark(), qd::kStatusOk);
    EXPECT_EQ(live->finish(), qd::kStatusOk);
    live.reset();
    std::string record = qdtest::read_file(dir / "qd1.qdx");
    EXPECT_EQ(static_cast<uint8_t>(record[qd::store::word_offset(qd::store::Cw::files_removed)]), 3);
    // And the next start finds nothing to complete.
    fresh_run();
    EXPECT_EQ(run({"e"}), 0);
    EXPECT_EQ(out.find("Indexliste wird bearbeitet"), std::string::npos) << out;
}

TEST_F(App, OperationsThatChangeTheListDoNotStartOnTwoStateFiles) {
    using Ops = qd::MenuOperations;
    struct Case {
        const char* key;
        qd::MenuOperation Ops::*operation;
        bool starts;
    } cases[] = {{"M", &Ops::move_index_list, false}, {"T", &Ops::move_documents, false},
                 {"D", &Ops::delete_index_list, false}, {"A", &Ops::label_directories, false},
                 {"L", &Ops::list_files, true}, {"G", &Ops::sub_index_list, true}};
    for (const Case& c : cases) {
        for (bool two : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (two ? " with two state files" : ""));
            fresh_run();
            rc->operations = Ops{};
            bool ran = false;
            rc->operations.*(c.operation) = [&](qd::RunContext&) { return ran = true; };
            EXPECT_EQ(run({c.key, "e"}, [&](int n) {
                          if (n == 0 && two) qdtest::write_file(dir / "qd7b.qdx", "");
                      }),
                      0);
            EXPECT_EQ(ran, c.starts || !two);
            std::filesystem::remove(dir / "qd7b.qdx");
        }
    }
}

TEST_F(App, BusyStateLetterIsWaitedForThenReported) {
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7c.qdx");
    uint32_t start = dos::hundredths_since_midnight();
    EXPECT_EQ(run({}), 0);
    uint32_t waited = dos::hundredths_since_midnight() - start;
    EXPECT_GE(waited, 6000u);   // about a minute on the virtual clock
    EXPECT_NE(out.find("Indexliste wird bearbeitet. Bitte sp"), std::string::npos) << out;
    EXPECT_EQ(dos::video_in_use(), false);   // never left console mode
}

// The standard messages come from lines 149-164 of the screen text file as
// they stand: a message that a file name follows keeps the blank it ends in.
TEST_F(App, StandardMessagesKeepTheScreenTextLinesAsTheyStand) {
    std::vector<std::string> lines;
    std::string text = kit("qd5.qdx");
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GE(lines.size(), 164u);
    EXPECT_EQ(run({"e"}), 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(qd::standard_message(rc->frame, i), lines[148 + i].substr(0, 85)) << i;
    EXPECT_EQ(qd::standard_message(rc->frame, 4) + "qd3.qdx", "Datei nicht zu finden oder defekt. qd3.qdx");
}

}  // namespace
