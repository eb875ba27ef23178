// qdutil in-process on an installation laid out by qdsetup, through the
// start-up and menu it runs with: which index list's path every activity
// registration goes by, which activity file gets the record and which users
// files the operations leave, after menu M follows a moved list, D moves the
// programs or deletes the list the utility works on, and G makes a sub list.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "app/startup.h"
#include "app/steps.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "../e2e/qdutil_installation.h"

namespace {

namespace fsys = std::filesystem;

// Keys typed one at a time; every look at the keyboard (the pauses poll it)
// notes the rows the screen shows, so a message shown for a moment is seen.
class Keyboard : public dos::KeySource {
public:
    explicit Keyboard(std::string keys) : keys_(keys.begin(), keys.end()) {}
    int read() override {
        look();
        if (keys_.empty()) return -1;
        int b = static_cast<unsigned char>(keys_.front());
        keys_.pop_front();
        return b;
    }
    bool waiting() override {
        look();
        return false;
    }
    std::vector<std::string> seen;
    size_t keys_left() const { return keys_.size(); }

private:
    void look() {
        for (int row = 0; row < 25; ++row) {
            std::string t = dos::video_row_text(row);
            if (last_[row] != t) seen.push_back(t);
            last_[row] = t;
        }
    }
    std::deque<char> keys_;
    std::string last_[25];
};

// One registration in the activity file: its letter, the current index-list
// path it found the activity file by, and the slot it wrote.
struct Registration {
    char letter;
    std::string path;
    uint16_t slot;
    bool operator==(const Registration&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Registration& r) {
    return o << r.letter << " " << r.path << " slot " << r.slot;
}

// The 4-byte record of `slot`: the activity code and the counter.
std::pair<uint16_t, uint16_t> record_at(const fsys::path& activity_file, uint16_t slot) {
    std::string b = qdtest::read_file(activity_file);
    if (b.size() < 4u * slot + 4) return {0xFFFF, 0xFFFF};
    auto word = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    return {word(4u * slot), word(4u * slot + 2)};
}

constexpr uint16_t kCodeIdle = 0;

// The utility's steps, each registration noted as it was made.
class NotedActivity : public qd::UtilitySteps {
public:
    qd::Status register_activity(qd::RunContext& rc, char letter, bool check_others) override {
        qd::Status st = UtilitySteps::register_activity(rc, letter, check_others);
        registrations.push_back({letter, rc.store.current_path, rc.users.activity.own_slot});
        return st;
    }
    std::vector<Registration> registrations;
};

class CurrentPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inst.set_up_ok());
        // The program files that a move of the programs copies and the kit
        // does not lay out: present, so that no copy stops for a key.
        for (const char* name : {"qdthes.qdx", "qdthesh.qdx"}) qdtest::write_file(inst.dir / name, "");
        users_before = qdtest::read_file(inst.dir / "qd12.qdx");
    }
    void TearDown() override {
        dos::set_key_source(nullptr);
        dos::clear_script();
    }

    // One run of qdutil on `tail` with `keys`; every registration after the
    // user's identification is noted (that one's own is in the counter).
    uint8_t run(const std::string& tail, const std::string& keys) {
        qdtest::start_machine(inst.root);
        registrations.clear();
        rc = std::make_unique<qd::RunContext>();
        keyboard = std::make_unique<Keyboard>(keys);
        dos::set_key_source(keyboard.get());
        testing::internal::CaptureStdout();
        uint8_t code = qd::run_utility(*rc, steps, tail);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(keyboard->keys_left(), 0u) << "the run ended before its keys";
        return code;
    }

    // No screen of the run named an activity, users or search batch file: a
    // registration or check that went by the wrong path reports one of them.
    void expect_no_file_reported() const {
        for (const std::string& row : keyboard->seen) {
            // The program move's copy line names each file it copies; it reports nothing.
            if (row.find("Kopiere ") != std::string::npos) continue;
            for (const char* name : {"qd13.qdx", "qd12.qdx", "qds.bat"})
                EXPECT_EQ(row.find(name), std::string::npos) << row;
        }
    }

    fsys::path at(const std::string& name) const { return inst.root.path() / name; }

    qdtest::Installation inst{qdtest::SetUp::from({{"brief.txt", "Sehr geehrte Damen und Herren.\r\n"}})};
    std::string users_before;
    std::unique_ptr<qd::RunContext> rc;
    NotedActivity steps;
    std::vector<Registration>& registrations = steps.registrations;
    std::unique_ptr<Keyboard> keyboard;
};

// The programs' own list moves: the utility follows it, the administrator
// check reads the moved users list, and the activity goes on in the moved
// activity file under the new program directory.
TEST_F(CurrentPath, MenuMFollowsTheMovedList) {
    EXPECT_EQ(run("C:\\QD", "MMc:\\qd\rc:\\neu\rEH\x1b" "E"), 0);
    expect_no_file_reported();
    EXPECT_EQ(registrations, (std::vector<Registration>{{'u', "c:\\qd\\", 0},
                                                        {'u', "c:\\qd\\", 0},
                                                        {'u', "c:\\neu\\", 0},
                                                        {'x', "c:\\neu\\", 0}}));
    EXPECT_FALSE(fsys::exists(inst.dir / "qd13.qdx"));
    EXPECT_EQ(record_at(at("neu") / "qd13.qdx", 0), std::make_pair(kCodeIdle, uint16_t{5}));
    EXPECT_EQ(qdtest::read_file(at("neu") / "qd12.qdx"), users_before);
}

// G makes a sub list and leaves the utility where it was; D then moves the
// programs into that list, and the utility, on the programs' list, follows
// them: the last record goes into the activity file the move copied.
TEST_F(CurrentPath, SubListThenTheProgramsMove) {
    EXPECT_EQ(run("C:\\QD", "Gc:\\zwei\rE" "Dc:\\qd\rc:\\zwei\rjE" "E"), 0);
    expect_no_file_reported();
    EXPECT_EQ(registrations, (std::vector<Registration>{{'u', "c:\\qd\\", 0},
                                                        {'u', "c:\\qd\\", 0},
                                                        {'u', "c:\\qd\\", 0},
                                                        {'x', "c:\\zwei\\", 0}}));
    EXPECT_FALSE(fsys::exists(inst.dir / "qd13.qdx"));
    EXPECT_EQ(record_at(at("zwei") / "qd13.qdx", 0), std::make_pair(kCodeIdle, uint16_t{5}));
    // The sub list's users list was the programs' list's, and the move put
    // that list's own there again.
    EXPECT_EQ(qdtest::read_file(at("zwei") / "qd12.qdx"), users_before);
}

// Started on a sub list, D deletes that list: the utility goes on with the
// programs' list, whose activity file held every record of the run.
TEST_F(CurrentPath, DeletingTheListWorkedOnLeavesTheUtilityOnTheProgramsList) {
    ASSERT_EQ(run("C:\\QD", "Gc:\\unter\rEE"), 0);
    EXPECT_EQ(record_at(inst.dir / "qd13.qdx", 0), std::make_pair(kCodeIdle, uint16_t{4}));
    EXPECT_EQ(qdtest::read_file(at("unter") / "qd12.qdx"), users_before);

    EXPECT_EQ(run("C:\\UNTER", "Dc:\\unter\rjH\x1b" "E"), 0);
    expect_no_file_reported();
    EXPECT_EQ(registrations, (std::vector<Registration>{{'u', "c:\\unter\\", 0},
                                                        {'u', "c:\\unter\\", 0},
                                                        {'u', "c:\\qd\\", 0},
                                                        {'x', "c:\\qd\\", 0}}));
    EXPECT_FALSE(fsys::exists(at("unter")));
    EXPECT_EQ(record_at(inst.dir / "qd13.qdx", 0), std::make_pair(kCodeIdle, uint16_t{9}));
    EXPECT_EQ(qdtest::read_file(inst.dir / "qd12.qdx"), users_before);
}

}  // namespace
