/*
 * Checks how one numbered line is taken out of a message file, first from byte strings in memory,
 * then through an open handle. The table needs no machine; the other two tests first call
 * start_machine on a fresh directory, which becomes drive C:. A line that does not exist comes
 * back as an empty string, just as an empty line does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "wordlist/message_file.h"

namespace {

struct MessageCase {
    const char* name;
    std::string file;
    int n;
    std::string text;
};

TEST(MessageFile, LinesInDosTextMode) {
    const std::vector<MessageCase> cases = {
        {"first line", "one\r\ntwo\r\n", 1, "one"},
        {"second line", "one\r\ntwo\r\n", 2, "two"},
        {"plain line feeds", "one\ntwo\n", 2, "two"},
        {"last line without line feed keeps its last character", "one\r\ntwo", 2, "two"},
        {"fewer lines than asked", "one\r\ntwo\r\n", 3, ""},
        {"far past the end", "one\r\n", 500, ""},
        {"empty last line", "one\r\n\r\n", 2, ""},
        {"empty file", "", 1, ""},
        {"Ctrl-Z ends the file", "one\r\n\x1Atwo\r\n", 2, ""},
        {"Ctrl-Z inside a line", "on\x1A" "e\r\ntwo\r\n", 1, "on"},
        {"a lone CR stays", "a\rb\r\n", 1, "a\rb"},
        {"CR at the very end", "a\r", 1, "a\r"},
        {"line 0 does not exist", "one\r\n", 0, ""},
        {"long line cut", std::string(300, 'x') + "\r\nnext\r\n", 1, std::string(254, 'x')},
        {"a long line is one line", std::string(600, 'x') + "\r\nnext\r\n", 2, "next"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordlist::message_from_bytes(c.file, c.n), c.text);
    }
}

TEST(MessageFile, EveryLookupReadsTheFileAgain) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    std::string long_file;
    for (int i = 1; i <= 3000; ++i) long_file += "line " + std::to_string(i) + "\r\n";
    qdtest::write_file(root.path() / "qd15.qdx", long_file);
    wordlist::MessageFile mf;
    ASSERT_EQ(wordlist::open_message_file(mf, "C:\\QD15.QDX"), 0);
    EXPECT_EQ(wordlist::fetch_message(mf, 2999), "line 2999");   // crosses read blocks
    EXPECT_EQ(wordlist::fetch_message(mf, 1), "line 1");
    // Changed behind the open handle: the next lookup sees the new text.
    qdtest::write_file(root.path() / "qd15.qdx", "new one\r\nnew two\r\n");
    EXPECT_EQ(wordlist::fetch_message(mf, 2), "new two");
    EXPECT_EQ(wordlist::fetch_message(mf, 3), "");
    wordlist::close_message_file(mf);
}

TEST(MessageFile, MissingFileFailsToOpen) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    wordlist::MessageFile mf;
    EXPECT_NE(wordlist::open_message_file(mf, "C:\\NONE\\QD15.QDX"), 0);
    // A handle whose open failed can still be asked and gives an empty text.
    EXPECT_EQ(wordlist::fetch_message(mf, 1), "");
}

}  // namespace
