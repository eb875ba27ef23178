// What menu M's move of an index list is checked by, in the tests that kill
// or cut it off in the middle: the list's files of a directory, and which of
// them the move writes anew (so that only the others must stay byte for byte).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "testkit/temp_dir.h"

namespace qdtest {

using ListFiles = std::map<std::string, std::string>;   // name -> bytes

// The index list's files (qd*.*) of a directory; the word file and the
// demo's documents are not the list's and stay where they are.
inline ListFiles list_files_in(const std::filesystem::path& dir) {
    ListFiles f;
    if (!std::filesystem::is_directory(dir)) return f;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.rfind("qd", 0) == 0) f[name] = read_file(e.path());
    }
    return f;
}

inline bool rewritten_by_the_move(const std::string& name) {
    return name.find(".bat") != std::string::npos || name == "qd1.qdx" || name == "qd8.qdx" || name == "qd13.qdx";
}

// The move to c:\neu\ is complete in `target`: every file of the list as
// it was before (those the move writes anew present), the search batch
// pointing at the new place, no move record left.
inline void expect_moved_whole(const ListFiles& before, const std::filesystem::path& target) {
    ListFiles after = list_files_in(target);
    for (auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        if (!rewritten_by_the_move(name)) {
            EXPECT_EQ(after[name], bytes) << name;
        }
    }
    EXPECT_EQ(after["qds.bat"], "QDSEARCH c:\\neu\\ c:\\neu\\\r\n");
    EXPECT_FALSE(after.count("qdmove.qdx"));
}

}  // namespace qdtest
