// The index-list register and batch files written anew after a move, with
// the n-th file call failing for each fault and n = 1, 2, 3 ... until the
// rewrite goes through, and with a power cut at each call: the register is
// always the old one or the new one, whole, and the same rewrite given again
// leaves exactly what an undisturbed run leaves.
#include <cstdio>
#include <map>
#include <string>

#include "fault_fixture.h"
#include "store/batch_files.h"

namespace {

class RegisterFaults : public ftest::FaultRunTest {
protected:
    // The list is registered under the directory it moved from.
    void moved_here() {
        put_back();
        qdtest::write_file(dir / "qd8.qdx", "c:\\alt\\\r\n");
    }
    qd::Status rewrite() { return qd::store::rewrite_batch_files(rc.frame, "c:\\qd\\", "c:\\alt\\", "c:\\qd\\", 1); }

    std::map<std::string, std::string> written() const {
        std::map<std::string, std::string> out;
        for (const char* name : {"qd8.qdx", "qds.bat", "qdu.bat", "qdi.bat", "qdc.bat", "qdl.bat"})
            out[name] = qdtest::read_file(dir / name);
        return out;
    }
    void SetUp() override {
        ftest::FaultRunTest::SetUp();
        moved_here();
        restart({});
        ASSERT_EQ(rewrite(), qd::kStatusOk);
        reference = written();
        ASSERT_NE(reference["qd8.qdx"], "c:\\alt\\\r\n");
    }

    void expect_whole(const std::string& when) {
        restart({});
        std::string reg = qdtest::read_file(dir / "qd8.qdx");
        EXPECT_TRUE(reg == "c:\\alt\\\r\n" || reg == reference["qd8.qdx"]) << when << ": " << reg;
        EXPECT_EQ(rewrite(), qd::kStatusOk) << when;
        EXPECT_EQ(written(), reference) << when;
        expect_sound(when);
    }

    std::map<std::string, std::string> reference;
};

TEST_F(RegisterFaults, EveryFailingCallIsCompletedByTheSameRewrite) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(400, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            moved_here();
            restart([&](dos::Settings& s) { with_fault(s, n, fault); });
            rewrite();
            bool fired = dos::fault_counts().fired;
            expect_whole(when);
            return fired;
        });
        std::printf("register rewrite, %s: %u runs, each completed by a second run\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(RegisterFaults, PowerCutAtEveryCallIsCompletedByTheSameRewrite) {
    uint32_t cuts = qdtest::each_call_until_through(400, [&](uint32_t n) {
        moved_here();
        bool crashed = crashed_at(n, [this] { rewrite(); });
        expect_whole("power cut at call " + std::to_string(n));
        return crashed;
    });
    std::printf("register rewrite: %u power cuts, each completed by a second run\n", cuts);
}

}  // namespace
