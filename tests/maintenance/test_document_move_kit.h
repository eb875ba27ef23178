// An index list C:\QD for the directory-table, document and label tests: a
// control record, a file register whose records point into a directory
// table, the table itself and document directories on drive C:.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/control_record.h"
#include "store/directory_table.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/maintenance/test_move_kit.h"

namespace doctest {

using namespace movetest;
using qd::store::Cw;

struct Entry {
    std::string path, label;
};

// Table bytes of these entries; their offsets in `offsets`.
inline std::string table_of(const std::vector<Entry>& entries, std::vector<uint16_t>* offsets = nullptr) {
    std::string t;
    for (const Entry& e : entries) {
        if (offsets) offsets->push_back(static_cast<uint16_t>(t.size()));
        t += static_cast<char>(e.path.size()) + e.path + static_cast<char>(e.label.size()) + e.label;
    }
    return t;
}

inline uint16_t word_at(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

class DocumentsTest : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        make_list(qd_dir(), "C:\\QD\\");
        write_record(0);
    }
    void write_record(uint16_t fodxtrec) {
        std::string rec = qdtest::record_pattern();
        qdtest::put_word(rec, 60, 12);
        qdtest::put_word(rec, 76, 0x0041);
        qdtest::put_word(rec, qd::store::word_offset(Cw::fodxtrec), fodxtrec);
        qdtest::write_file(qd_dir() / "qd1.qdx", rec);
        ASSERT_EQ(qd::store::read_control_record(fs, ss.selected_path, ss.working), qd::store::RecordResult::kOk);
        ss.reference = ss.working;
    }
    // The table and a register whose record k points to dirs[k].
    void make_index(const std::vector<Entry>& entries, const std::vector<int>& record_entry) {
        offsets.clear();
        table(table_of(entries, &offsets));
        std::string reg;
        for (size_t k = 0; k < record_entry.size(); ++k)
            reg += mtest::register_record("DOC" + std::to_string(k + 1) + ".TXT", 8, offsets[record_entry[k]]);
        register_bytes(reg);
    }
    void table(const std::string& bytes) { qdtest::write_file(qd_dir() / "qd4.qdx", bytes); }
    void register_bytes(const std::string& bytes) { qdtest::write_file(qd_dir() / "qd3.qdx", bytes); }
    std::string table() const { return qdtest::read_file(qd_dir() / "qd4.qdx"); }
    std::string register_bytes() const { return qdtest::read_file(qd_dir() / "qd3.qdx"); }

    // The directory word of every register record.
    std::vector<uint16_t> directories() const {
        std::string r = register_bytes();
        std::vector<uint16_t> out;
        for (size_t at = 0; at + 21 <= r.size(); at += 21) out.push_back(word_at(r, at + 18));
        return out;
    }
    std::vector<qd::store::DirectoryEntry> entries() const {
        std::vector<qd::store::DirectoryEntry> e;
        EXPECT_TRUE(qd::store::decode_directory_table(table(), e));
        return e;
    }
    // The entry at an offset, or an empty one.
    qd::store::DirectoryEntry entry_at(uint16_t offset) const {
        for (auto& e : entries())
            if (e.offset == offset) return e;
        return {};
    }
    static bool blank(const qd::store::DirectoryEntry& e) {
        return !e.path.empty() && e.path.find_first_not_of(' ') == std::string::npos &&
               e.label.find_first_not_of(' ') == std::string::npos;
    }
    // Every record points to the start of an entry that is not blank.
    ::testing::AssertionResult records_point_to_live_entries() const {
        auto es = entries();
        for (uint16_t d : directories()) {
            bool ok = false;
            for (auto& e : es)
                if (e.offset == d) ok = !blank(e);
            if (!ok) return ::testing::AssertionFailure() << "a record points to " << d;
        }
        return ::testing::AssertionSuccess();
    }

    static std::string row(int r) { return dos::video_row_text(r); }

    std::vector<uint16_t> offsets;
};

}  // namespace doctest
