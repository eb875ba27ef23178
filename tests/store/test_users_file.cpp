// The users and groups file against bytes made by hand, and its damage checks.
#include <gtest/gtest.h>

#include <string>

#include "core/frame_state.h"
#include "store/users_file.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace qd::store {
namespace {

// Checks the encoder and decoder of the users and groups file against byte strings put together by
// hand, so that a mistake shared by both cannot hide. The helper makes the 36-byte header: a
// length byte, up to 31 bytes of administrator name padded with zeros, then the end offsets of the
// users and of the groups, low byte first. Both offsets count from the start of the file, so an
// empty list has 36 and 36. The last test goes through the machine's drive C: instead, with a real
// file.
std::string header(std::string_view admin, uint16_t users_end, uint16_t groups_end) {
    std::string h(36, '\0');
    h[0] = static_cast<char>(admin.size());
    h.replace(1, admin.size(), admin);
    h[32] = static_cast<char>(users_end & 0xFF);
    h[33] = static_cast<char>(users_end >> 8);
    h[34] = static_cast<char>(groups_end & 0xFF);
    h[35] = static_cast<char>(groups_end >> 8);
    return h;
}

TEST(UsersFile, Bytes) {
    UsersFile f;
    f.administrator = "anna";
    f.users = {{"anna", {1}}, {"bert", {}}, {"carl", {2, 1}}};
    f.groups = {"Alle", "Buch"};
    std::string bytes;
    ASSERT_TRUE(encode_users_file(f, bytes));
    // A user is a length byte, the name, a count and that many group numbers: 7 + 6 + 8 = 21
    // bytes, so the users end at 57 and the groups at 67. Length and name are separate literals
    // because a hex escape would swallow the "a" of "anna" as another digit.
    std::string users = std::string("\x04") + "anna" + "\x01\x01" + "\x04" + "bert" + std::string(1, '\0') +
                        "\x04" + "carl" + "\x02\x02\x01";
    std::string groups = std::string("\x04") + "Alle" + "\x04" + "Buch";
    uint16_t ue = static_cast<uint16_t>(36 + users.size());
    EXPECT_EQ(bytes, header("anna", ue, static_cast<uint16_t>(ue + groups.size())) + users + groups);

    UsersFile back;
    // Bytes after the groups' end are no damage: they come back as the trailer.
    ASSERT_TRUE(decode_users_file(bytes + "tail", back));
    EXPECT_EQ(back.administrator, "anna");
    ASSERT_EQ(back.users.size(), 3u);
    EXPECT_EQ(back.users[2].groups, (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(back.groups, f.groups);
    EXPECT_EQ(back.trailer, "tail");
}

TEST(UsersFile, EmptyListAndLongAdministrator) {
    std::string bytes;
    ASSERT_TRUE(encode_users_file(UsersFile{}, bytes));
    EXPECT_EQ(bytes, header("", 36, 36));

    UsersFile f;
    f.administrator = std::string(40, 'a');
    // The buffer still holds the empty list's bytes, so these checks also need the encoder to
    // replace them rather than append. A name of 40 is cut to 31, and byte 32 must still be the
    // low byte of the users' end.
    ASSERT_TRUE(encode_users_file(f, bytes));
    EXPECT_EQ(bytes[0], 31);
    EXPECT_EQ(bytes.substr(1, 31), std::string(31, 'a'));
    EXPECT_EQ(bytes[32], 36);

    // A name of 256 does not fit a length byte and is refused, not cut.
    f.users = {{std::string(256, 'u'), {}}};
    EXPECT_FALSE(encode_users_file(f, bytes));
}

TEST(UsersFile, DamagedFilesAreRefused) {
    // One sound user of 4 bytes, ending at 40, so that in the last case only the group is wrong:
    // it claims 4 bytes and has 1 before 42.
    std::string ok_users = std::string("\x02") + "ab" + std::string(1, '\0');
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"shorter than the header", std::string(35, '\0')},
        {"administrator length above 31", std::string("\x20") + std::string(35, '\0')},
        {"users end before the header", header("", 30, 36)},
        {"groups end before users end", header("", 40, 38) + std::string(4, '\0')},
        {"groups end past the bytes", header("", 36, 50)},
        {"user name past users end", header("", 39, 39) + "\x05" + "ab"},
        {"group numbers past users end", header("", 40, 40) + "\x02" + "ab" + "\x05"},
        {"group past groups end", header("", 40, 42) + ok_users + "\x04" + "x"},
    };
    for (const Case& c : cases) {
        UsersFile out;
        EXPECT_FALSE(decode_users_file(c.bytes, out)) << c.what;
    }
}

TEST(UsersFile, WrittenAndReadBack) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    FrameState fs;
    UsersFile f;
    f.administrator = "default operator";
    f.users = {{"default operator", {1}}};
    f.groups = {"Alle"};
    ASSERT_EQ(write_users_file(fs, "C:\\", f), qd::kStatusOk);
    UsersFile back;
    // The directory is given without its backslash this time and must lead to the same file.
    ASSERT_EQ(read_users_file(fs, "C:", back), qd::kStatusOk);
    EXPECT_EQ(back.administrator, f.administrator);
    EXPECT_EQ(back.users[0].name, f.users[0].name);
    // The groups' end of 90 lies past the 36 bytes written.
    qdtest::write_file(root.path() / "qd12.qdx", header("", 36, 90));
    EXPECT_EQ(read_users_file(fs, "C:\\", back), qd::kStatusReported);
}

}  // namespace
}  // namespace qd::store
