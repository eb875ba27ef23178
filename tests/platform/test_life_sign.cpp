// The sign of life: held by one process, seen by another on its own slot's
// byte only, and gone when the holder lets it go or dies, however it dies;
// no DOS handle is involved, so the DOS files beside it open as ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

constexpr const char* kSign = "C:\\qd13.lck";

// A child that holds slot `slot` and waits to be killed; it has written a
// byte to `ready` once it holds the sign.
pid_t holding_child(uint32_t slot) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        char ok = dos::hold_life_sign(kSign, slot) ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    if (::read(ready[0], &ok, 1) != 1 || ok != 'y') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ::close(ready[0]);
    return pid;
}

TEST(LifeSign, AnotherProcessSeesItsSlotUntilTheHolderDies) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    EXPECT_FALSE(dos::life_sign_held(kSign, 3)) << "no file, no sign";
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig);
        pid_t child = holding_child(3);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(std::filesystem::exists(root.path() / "qd13.lck")) << "made where it was missing";
        EXPECT_TRUE(dos::life_sign_held(kSign, 3));
        EXPECT_FALSE(dos::life_sign_held(kSign, 2));
        EXPECT_FALSE(dos::life_sign_held(kSign, 4));
        // A second run of the same slot may hold it too (it takes the record over).
        EXPECT_TRUE(dos::hold_life_sign(kSign, 3));
        dos::drop_life_sign();
        ::kill(child, sig);
        ::waitpid(child, nullptr, 0);
        EXPECT_FALSE(dos::life_sign_held(kSign, 3)) << "the host dropped it with the process";
    }
    EXPECT_EQ(std::filesystem::file_size(root.path() / "qd13.lck"), 0u) << "never written";
}

TEST(LifeSign, OneSignAtATimeAndNoneAfterItIsDropped) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    ASSERT_TRUE(dos::hold_life_sign(kSign, 0));
    EXPECT_TRUE(dos::life_sign_held(kSign, 0));
    ASSERT_TRUE(dos::hold_life_sign(kSign, 7));
    EXPECT_FALSE(dos::life_sign_held(kSign, 0)) << "holding another let the first go";
    EXPECT_TRUE(dos::life_sign_held(kSign, 7));
    // The sign is no DOS handle: the file opens deny-all as any other.
    dos::Handle h = 0;
    EXPECT_EQ(dos::open_file(kSign, 0x12, h), dos::kOk);
    dos::close_file(h);
    dos::drop_life_sign();
    EXPECT_FALSE(dos::life_sign_held(kSign, 7));
    EXPECT_FALSE(dos::hold_life_sign("Q:\\QD13.LCK", 0)) << "no drive, no sign";
}

}  // namespace
