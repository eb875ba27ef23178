// Vectors 23h and 24h, DOS's own handlers, and program termination.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/machine_internal.h"
#include "testkit/machine.h"

namespace {

// Starts the machine anew for each test, which also puts back DOS's own handlers for break and
// critical errors. Keys scripted for the dialogue are cleared afterwards, so unused ones cannot
// answer a question in a later test. Tests that end the program use EXPECT_EXIT, which runs the
// statement in a child process and checks its exit code and stderr.
class Interrupts : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root_); }
    void TearDown() override { dos::clear_script(); }
    qdtest::TempDir root_;
};

TEST_F(Interrupts, InstalledHandlerReceivesTheRegistersAndAnswers) {
    uint16_t seen_ax = 0, seen_di = 0;
    uint8_t answer = 0;
    // The handler records its registers and returns whatever answer holds at that moment, so one
    // installation serves every row below.
    dos::set_criterr_handler([&](uint16_t ax, uint16_t di) {
        seen_ax = ax;
        seen_di = di;
        return answer;
    });
    struct Case { uint8_t drive, error; bool writing; uint8_t answer, result; };
    // The answers are 0 ignore, 1 retry and 3 fail. 2 is abort and would end the test program, so
    // it has a test of its own below.
    const Case cases[] = {
        {2, 0x02, false, 3, 3},  // not ready reading C: fail
        {0, 0x00, true, 1, 1},   // write protect writing A: retry
        {3, 0x0B, false, 0, 0},  // read fault on D: ignore
        {1, 0x0A, true, 9, 3},   // an answer DOS does not know fails the call
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(dos::detail::raise_critical_error(c.drive, c.error, c.writing), c.result);
        // The low byte of AX is the drive, counted from A as 0. In the high byte, bit 0 tells
        // writing from reading and bit 7 is clear for a disk.
        EXPECT_EQ(seen_ax & 0xFF, c.drive);
        EXPECT_EQ((seen_ax >> 8) & 0x01, c.writing ? 1 : 0);
        EXPECT_EQ((seen_ax >> 8) & 0x80, 0);  // a disk error
        EXPECT_EQ(seen_di, c.error);
    }
}

TEST_F(Interrupts, DosDialogueAsksUntilItGetsAnAnswer) {
    // The keys are queued before the error is raised. Each key that is no answer brings the
    // question up again: "xF" asks twice, "?\rf" three times. Either case of a letter is taken,
    // and with no key left the result is fail, so the dialogue never waits.
    struct Case { const char* keys; uint8_t drive, error; bool writing; uint8_t result; const char* first; int prompts; };
    const Case cases[] = {
        {"r", 2, 0x02, false, 1, "Not ready reading drive C", 1},
        {"xF", 0, 0x00, true, 3, "Write protect error writing drive A", 2},
        {"?\rf", 3, 0x0C, false, 3, "General failure reading drive D", 3},
        {"", 2, 0x0B, false, 3, "Read fault reading drive C", 1},  // no input: fail
    };
    for (const Case& c : cases) {
        dos::clear_script();
        dos::script_keys(c.keys);
        // The dialogue prints to stdout, which is captured to check its message and count its
        // questions.
        testing::internal::CaptureStdout();
        uint8_t got = dos::detail::raise_critical_error(c.drive, c.error, c.writing);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.result) << c.keys;
        EXPECT_NE(out.find(c.first), std::string::npos) << out;
        int prompts = 0;
        for (size_t at = out.find("Abort, Retry, Fail?"); at != std::string::npos;
             at = out.find("Abort, Retry, Fail?", at + 1))
            ++prompts;
        EXPECT_EQ(prompts, c.prompts) << out;
    }
}

TEST_F(Interrupts, AbortInTheDosDialogueEndsTheProgramWithCode1) {
    // If the abort returned, the block would reach _Exit(0) and the code would not be 1. The word
    // "restored" on stderr shows that exit hooks still run on this way out.
    EXPECT_EXIT(
        {
            dos::script_keys("a");
            dos::add_exit_hook([] { std::fputs("restored\n", stderr); });
            dos::detail::raise_critical_error(2, 0x02, false);
            std::fputs("went on\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "restored");
}

TEST_F(Interrupts, AbortFromAnInstalledHandlerEndsTheProgram) {
    // Answer 2 from an installed handler must not come back to the caller; again _Exit(0) would
    // give it away.
    EXPECT_EXIT(
        {
            dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 2; });
            dos::detail::raise_critical_error(2, 0x02, false);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Interrupts, TerminateRunsTheHooksInReverseOrder) {
    EXPECT_EXIT(
        {
            dos::add_exit_hook([] { std::fputs("first-added\n", stderr); });
            dos::add_exit_hook([] {
                std::fputs("last-added\n", stderr);
                // The later code wins: the process ends with 9 and not with the 42 it was called
                // with.
                dos::terminate(9);  // a hook that ends the program again does not loop
            });
            dos::terminate(42);
        },
        ::testing::ExitedWithCode(9), "last-added\n");
    // Without the nested call each hook runs once, the newest first, so what was set up last is
    // undone first.
    EXPECT_EXIT(
        {
            dos::add_exit_hook([] { std::fputs("first-added\n", stderr); });
            dos::add_exit_hook([] { std::fputs("last-added\n", stderr); });
            dos::terminate(42);
        },
        ::testing::ExitedWithCode(42), "last-added\nfirst-added\n");
}

TEST_F(Interrupts, BreakGoesToTheInstalledHandlerOrEndsTheProgram) {
    int breaks = 0;
    dos::set_break_handler([&] { ++breaks; });
    dos::raise_break();
    dos::raise_break();
    EXPECT_EQ(breaks, 2);
    // An empty handler means DOS's own one again, which ends the program with code 1.
    dos::set_break_handler(nullptr);
    EXPECT_EXIT(dos::raise_break(), ::testing::ExitedWithCode(1), "");
}

TEST_F(Interrupts, RestartingTheMachinePutsDosHandlersBack) {
    dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 3; });
    dos::set_break_handler([] {});
    // Both are checked as installed first; otherwise the checks after the restart could pass
    // without showing anything.
    EXPECT_TRUE(static_cast<bool>(dos::get_criterr_handler()));
    EXPECT_TRUE(static_cast<bool>(dos::get_break_handler()));
    qdtest::start_machine(root_);
    EXPECT_FALSE(static_cast<bool>(dos::get_criterr_handler()));
    EXPECT_FALSE(static_cast<bool>(dos::get_break_handler()));
}

}  // namespace
