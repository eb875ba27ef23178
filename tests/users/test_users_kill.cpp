// A users-list change killed at each step of its replacement: the next
// start's recovery leaves either the old list or the new one, whole, and the
// state letter back at a.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tools/check.h"
#include "users/users_list.h"
#include "users_fixture.h"

namespace {

using qdtest::users_bytes;

int run_change(const qdtest::UsersIndex& ix, int kill_at) {
    std::string cmd = "QDPC_DRIVES='C=" + ix.root.str() + "' QDPC_VIRTUAL_CLOCK=1 QDPC_KILL_AT_FILE_OP=" +
                      std::to_string(kill_at) + " '" + qdtest::binary_path("tests/users/users_helper_users_change") +
                      "' add-user anna > /dev/null 2>&1 < /dev/null";
    return std::system(cmd.c_str());
}

TEST(UsersKill, EveryInterruptionIsRepairedByTheNextStart) {
    const std::string old_list = users_bytes("Boss", {{"Boss", "\x01"}}, {"Alle"});
    const std::string new_list = users_bytes("Boss", {{"Boss", "\x01"}, {"anna", ""}}, {"Alle"});
    // The steps: letter a->n, create the copy, write it, close it, delete the
    // old list, rename the copy, letter n->a.
    struct Case {
        int kill_at;
        const char* step;
        std::string result;
    } cases[] = {
        {1, "switch to n", old_list},   {2, "create the copy", old_list}, {3, "write the copy", old_list},
        {4, "close the copy", old_list}, {5, "delete the old list", old_list},
        {6, "rename the copy into place", new_list}, {7, "switch back to a", new_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        qdtest::UsersIndex ix;
        ix.write_list(old_list);
        int ws = run_change(ix, c.kill_at);
        ASSERT_TRUE(WIFSIGNALED(ws) || (WIFEXITED(ws) && WEXITSTATUS(ws) == 137)) << ws;
        qd::users::recover_users_list(ix.fs, ix.ss, ix.path);
        EXPECT_EQ(ix.list(), c.result);
        EXPECT_FALSE(std::filesystem::exists(ix.dir / "qd12tpd.qdx"));
        EXPECT_EQ(ix.letter(), 'a');
        // The check of the index list finds nothing wrong with its users list
        // or its state (the fixture has no screen texts or real profile).
        qd::tools::CheckReport check = qd::tools::check_index_list(ix.path);
        for (const qd::tools::CheckLine& f : check.findings)
            EXPECT_TRUE(f.file != "qd12.qdx" && f.file != "qd12tpd.qdx" && f.file.rfind("qd7", 0) != 0)
                << f.file << ": " << f.what;
    }
    // Unkilled, the change goes through.
    qdtest::UsersIndex ix;
    ix.write_list(old_list);
    EXPECT_EQ(run_change(ix, 0), 0);
    EXPECT_EQ(ix.list(), new_list);
}

}  // namespace
