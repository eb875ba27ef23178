// Splitting the command tail into the utility's four words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

struct SplitCase {
    std::string tail;
    std::string path, second, third, fourth;
};

TEST(CommandLine, SplitsTheTail) {
    const std::vector<SplitCase> cases = {
        {"", "", "", "", ""},
        {"c:\\daten", "c:\\daten\\", "", "", ""},
        {"c:", "c:", "", "", ""},
        {"c:\\daten\\", "c:\\daten\\", "", "", ""},
        {"a b c d e f", "a\\", "b", "c", "d e f"},
        {"   ", "\\", "", "", ""},
        {"C:\\DATEN", "C:\\DATEN\\", "", "", ""},                  // lowered only later, at the search
        {"a\tb c", "a\tb\\", "c", "", ""},                         // a tab is an ordinary character
        {"  x   y  z   w  v  ", "x\\", "y", "z", "w  v  "},        // the fourth keeps every blank
        {"\\", "\\", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        qd::CommandLine cl;
        ASSERT_EQ(qd::parse_command_line(c.tail, cl), qd::kStatusOk) << "[" << c.tail << "]";
        EXPECT_EQ(cl.tail, c.tail);
        EXPECT_EQ(cl.index_path, c.path) << "[" << c.tail << "]";
        EXPECT_EQ(cl.second, c.second) << "[" << c.tail << "]";
        EXPECT_EQ(cl.third, c.third) << "[" << c.tail << "]";
        EXPECT_EQ(cl.fourth, c.fourth) << "[" << c.tail << "]";
        EXPECT_EQ(cl.activity_letter, 'u');
    }
}

TEST(CommandLine, TwoHundredCharactersAndNoMore) {
    qd::CommandLine cl;
    EXPECT_EQ(qd::parse_command_line(std::string(200, 'p'), cl), qd::kStatusOk);
    EXPECT_EQ(cl.index_path, std::string(200, 'p') + "\\");
    for (std::size_t n : {201u, 255u, 256u, 300u, 70000u}) {
        EXPECT_EQ(qd::parse_command_line(std::string(n, 'p'), cl), qd::kCommandLineTooLong) << n;
        EXPECT_EQ(cl.index_path, "");
    }
}

TEST(CommandLine, TailFromHostArguments) {
    const char* none[] = {"qdutil"};
    EXPECT_EQ(qd::command_tail_from_args(1, none), "");
    const char* some[] = {"qdutil", "c:\\daten", "", "x y"};
    EXPECT_EQ(qd::command_tail_from_args(4, some), "c:\\daten  x y");
    const char* umlaut[] = {"qdutil", "c:\\b\xc3\xbc" "cher"};   // UTF-8 from the host
    EXPECT_EQ(qd::command_tail_from_args(2, umlaut), "c:\\b\x81" "cher");
    // Joined length past DOS's length byte is kept whole, so it is refused as too long.
    std::string a(150, 'a'), b(150, 'b');
    const char* wide[] = {"qdutil", a.c_str(), b.c_str()};
    EXPECT_EQ(qd::command_tail_from_args(3, wide).size(), 301u);
}

}  // namespace
