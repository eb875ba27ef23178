// The directory table of the documents changed with the n-th file call
// failing, for each fault and n = 1, 2, 3 ... until the change goes through,
// and with a power cut at each call: a directory entry replaced (appended,
// the register re-pointed, the old one blanked) and the drive letter of every
// entry written anew. The table is always the old one or the new one (a
// replacement may leave whole appended entries nothing points to), every
// register record points at a live entry, and the same change given again
// leaves what an undisturbed run leaves.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "maintenance/directory_table.h"
#include "store/directory_table.h"
#include "maintenance/document_move.h"

namespace {

using namespace qd::maintenance;
using qd::store::DirectoryEntry;
using qd::store::decode_directory_table;
using qd::store::path_key;

constexpr size_t kRecord = 21;

bool is_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

class DirectoryTableFaults : public ftest::FaultRunTest {
protected:
    std::string table() const { return qdtest::read_file(dir / "qd4.qdx"); }
    std::string register_bytes() const { return qdtest::read_file(dir / "qd3.qdx"); }

    static std::map<uint16_t, DirectoryEntry> by_offset(const std::string& t) {
        std::vector<DirectoryEntry> es;
        decode_directory_table(t, es);
        std::map<uint16_t, DirectoryEntry> m;
        for (auto& e : es) m[e.offset] = e;
        return m;
    }
    static uint16_t directory_of(const std::string& reg, size_t k) {
        return static_cast<uint16_t>(static_cast<uint8_t>(reg[k * kRecord + 18]) |
                                     (static_cast<uint8_t>(reg[k * kRecord + 19]) << 8));
    }

    // Every whole register record points at an entry that is not blanked;
    // gives the path and label each one names.
    std::vector<std::string> named_by_records(const std::string& t, const std::string& reg, const std::string& when) {
        auto es = by_offset(t);
        std::vector<std::string> out;
        for (size_t k = 0; (k + 1) * kRecord <= reg.size(); ++k) {
            if (reg[k * kRecord] == 0) continue;   // a record never written
            uint16_t d = directory_of(reg, k);
            auto it = es.find(d);
            if (it == es.end() || is_blank(it->second.path)) {
                ADD_FAILURE() << when << ": record " << k << " points at " << d;
                continue;
            }
            out.push_back(it->second.path + "|" + it->second.label);
        }
        return out;
    }
};

class ReplacementFaults : public DirectoryTableFaults {
protected:
    void SetUp() override {
        DirectoryTableFaults::SetUp();
        old_table = table();
        old_register = register_bytes();
        std::vector<DirectoryEntry> es;
        ASSERT_TRUE(decode_directory_table(old_table, es));
        // The first directory that files point to and that stands only once.
        for (auto& e : es) {
            int same = 0;
            for (auto& o : es) same += path_key(o.path) == path_key(e.path);
            bool used = false;
            for (size_t k = 0; (k + 1) * kRecord <= old_register.size(); ++k)
                used = used || (old_register[k * kRecord] != 0 && directory_of(old_register, k) == e.offset);
            if (same == 1 && used) {
                source = e;
                break;
            }
        }
        ASSERT_FALSE(source.path.empty());
        path_blanked = old_table;
        path_blanked.replace(source.offset + 1u, source.path.size(), source.path.size(), ' ');
        restart({});
        ASSERT_EQ(replace(), 1);
        reference_table = table();
        reference_register = register_bytes();
        appended = reference_table.substr(old_table.size());
        ASSERT_FALSE(appended.empty());
        reference_names = named_by_records(reference_table, reference_register, "undisturbed");
        put_back();
    }
    int replace() { return repoint_directory(rc.frame, ss, source.path, "c:\\neu\\"); }

    // The replacement in a child with the n-th call failing: a read of the
    // table that fails while an entry is looked for ends the program, as it
    // does for the user. True when the fault fired.
    bool replaced_with_fault(uint32_t n, uint8_t fault) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            restart([&](dos::Settings& s) { with_fault(s, n, fault); });
            replace();
            ::_exit(dos::fault_counts().fired ? 0 : 10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return !WIFEXITED(status) || WEXITSTATUS(status) != 10;
    }

    // The old entries as they were or with the source blanked, then nothing
    // but whole copies of the new entry; records on live entries.
    void expect_whole(const std::string& when) {
        std::string t = table();
        std::vector<DirectoryEntry> es;
        EXPECT_TRUE(decode_directory_table(t, es)) << when;
        ASSERT_GE(t.size(), old_table.size()) << when;
        std::string head = t.substr(0, old_table.size());
        // A blanking cut short by a full disk may keep the label: the entry
        // is blanked once its path is, and nothing points to it any more.
        EXPECT_TRUE(head == old_table || head == reference_table.substr(0, old_table.size()) || head == path_blanked)
            << when;
        std::string tail = t.substr(old_table.size());
        ASSERT_EQ(tail.size() % appended.size(), 0u) << when;
        for (size_t at = 0; at < tail.size(); at += appended.size())
            EXPECT_EQ(tail.substr(at, appended.size()), appended) << when;
        std::string reg = register_bytes();
        ASSERT_EQ(reg.size(), old_register.size()) << when;
        for (size_t at = 0; at < reg.size(); ++at)
            if (at % kRecord != 18 && at % kRecord != 19) {
                ASSERT_EQ(reg[at], old_register[at]) << when << " at " << at;
            }
        named_by_records(t, reg, when);
    }
    // The same replacement given again: the source is blanked and every
    // record names what it names after an undisturbed run.
    void expect_completed_again(const std::string& when) {
        restart({});
        replace();
        expect_whole(when + ", again");
        std::string t = table();
        EXPECT_TRUE(t.substr(0, reference_table.size()) == reference_table ||
                    t.substr(0, old_table.size()) + appended == path_blanked + appended)
            << when;
        EXPECT_EQ(named_by_records(table(), register_bytes(), when), reference_names) << when;
        expect_sound(when);
    }

    DirectoryEntry source;
    std::string old_table, old_register, reference_table, reference_register, appended, path_blanked;
    std::vector<std::string> reference_names;
};

TEST_F(ReplacementFaults, EveryFailingCallIsCompletedByTheSameReplacement) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(400, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            put_back();
            bool fired = replaced_with_fault(n, fault);
            restart({});
            expect_whole(when);
            expect_completed_again(when);
            return fired;
        });
        std::printf("directory replacement, %s: %u runs, each completed by a second run\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(ReplacementFaults, PowerCutAtEveryCallIsCompletedByTheSameReplacement) {
    uint32_t cuts = qdtest::each_call_until_through(400, [&](uint32_t n) {
        std::string when = "power cut at call " + std::to_string(n);
        put_back();
        bool crashed = crashed_at(n, [this] { replace(); });
        restart({});
        expect_whole(when);
        expect_completed_again(when);
        return crashed;
    });
    std::printf("directory replacement: %u power cuts, each completed by a second run\n", cuts);
}

class DriveRewriteFaults : public DirectoryTableFaults {
protected:
    void SetUp() override {
        DirectoryTableFaults::SetUp();
        old_table = table();
        restart({});
        ASSERT_EQ(rewrite(), qd::kStatusOk);
        reference = table();
        ASSERT_NE(reference, old_table);
        put_back();
    }
    qd::Status rewrite() { return rewrite_drive_letters(rc.frame, "c:\\qd\\", 'E'); }

    void expect_whole(const std::string& when) {
        restart({});
        std::string t = table();
        EXPECT_TRUE(t == old_table || t == reference) << when;
        named_by_records(t, register_bytes(), when);
        EXPECT_EQ(rewrite(), qd::kStatusOk) << when;
        EXPECT_EQ(table(), reference) << when;
        EXPECT_FALSE(std::filesystem::exists(dir / "qd4tmp.qdx")) << when;
        expect_sound(when);
    }

    std::string old_table, reference;
};

TEST_F(DriveRewriteFaults, EveryFailingCallIsCompletedByTheSameRewrite) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(400, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            put_back();
            restart([&](dos::Settings& s) { with_fault(s, n, fault); });
            qd::Status st = rewrite();
            bool fired = dos::fault_counts().fired;
            // A failure is never reported as done.
            if (st == qd::kStatusOk) {
                EXPECT_EQ(table(), reference) << when;
            }
            if (!fired) {
                EXPECT_EQ(st, qd::kStatusOk) << when;
            }
            expect_whole(when);
            return fired;
        });
        std::printf("drive rewrite, %s: %u runs, each completed by a second run\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(DriveRewriteFaults, PowerCutAtEveryCallIsCompletedByTheSameRewrite) {
    uint32_t cuts = qdtest::each_call_until_through(400, [&](uint32_t n) {
        put_back();
        bool crashed = crashed_at(n, [this] { rewrite(); });
        expect_whole("power cut at call " + std::to_string(n));
        return crashed;
    });
    std::printf("drive rewrite: %u power cuts, each completed by a second run\n", cuts);
}

}  // namespace
