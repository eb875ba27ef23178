// Results that say what happened: the file layer's failures carry the
// operation, the file and the cause, the host's refusal told from a sharing
// conflict; and no two named codes share a value while each keeps the
// number the screens show.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "core/result.h"
#include "testkit/host_user.h"
#include "testkit/machine.h"

namespace {

// Checks that a failed file call can be turned into a result naming the operation, the file and
// the cause, and that status codes stay distinct. Each test starts an emulated DOS machine on its
// own temporary directory, whose files appear under C:. A file layer call returns a status and
// leaves its details in the frame state; fl_result joins the two, so it has to follow the call it
// describes. The last test needs no machine and only compares the code values.
class ResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root_);
    }
    qdtest::TempDir root_;
    qd::FrameState fs_;
};

TEST_F(ResultTest, AFailedOpenTellsItsFileAndCause) {
    qdtest::write_file(root_.path() / "HELD.QDX", "x");
    qdtest::write_file(root_.path() / "MINE.QDX", "x");
    qdtest::readable_to_all(root_.path());

    // One failing open and everything its result must report. status is what the caller branches
    // on, dos_error and host_errno are the raw reasons, cause is the distinction drawn from them,
    // and words is the full text.
    struct Row {
        const char* what;
        const char* path;
        uint8_t mode;
        // Makes the open run under another host user, for the one case where the host and not the
        // DOS sharing rules must refuse.
        bool as_nobody;
        qd::Status status;
        uint16_t dos_error;
        int host_errno;
        qd::Cause cause;
        const char* words;
    };
    // The last two rows return the same kOpenDenied and differ only in the details: a sharing
    // violation has no host error, while the host's refusal carries EACCES. The missing directory
    // has no named open code, so its status is built from the DOS error.
    const std::vector<Row> rows = {
        {"missing", "C:\\GONE.QDX", dos::kRead, false, qd::kOpenNotFound, dos::kFileNotFound, 0,
         qd::Cause::kNotFound, "C:\\GONE.QDX: open: file not found"},
        {"missing directory", "C:\\NODIR\\GONE.QDX", dos::kRead, false, qd::status_from_dos(dos::kPathNotFound),
         dos::kPathNotFound, 0, qd::Cause::kPathNotFound, "C:\\NODIR\\GONE.QDX: open: directory not found"},
        {"held by another handle", "C:\\HELD.QDX", dos::kReadWrite | dos::kDenyAll, false, qd::kOpenDenied,
         dos::kSharingViolation, 0, qd::Cause::kSharingViolation,
         "C:\\HELD.QDX: open: held open by another program (sharing violation)"},
        {"refused by the host", "C:\\MINE.QDX", dos::kReadWrite, true, qd::kOpenDenied, dos::kAccessDenied, EACCES,
         qd::Cause::kHostRefused, "C:\\MINE.QDX: open: access denied by the host (Permission denied)"},
    };
    dos::Handle holder = 0;
    // Keeps HELD.QDX open with all sharing denied for the whole loop; without it the third row
    // would find the file free. It goes through the dos layer directly, so the file layer's own
    // record is not touched.
    ASSERT_EQ(dos::open_file("C:\\HELD.QDX", dos::kReadWrite | dos::kDenyAll, holder), dos::kOk);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        qd::Result result;
        {
            // Left empty for ordinary rows. When filled, the change of user ends with this block,
            // so the checks below run as the original user again.
            std::optional<qdtest::AsNobody> nobody;
            if (r.as_nobody) {
                nobody.emplace();
                // Skips the row without a failure. A user other than root cannot switch identity,
                // so the refusal could not be produced.
                if (!nobody->available()) continue;   // not root: the host refuses nothing to test here
            }
            dos::Handle h = 0;
            qd::Status st = qd::fl_open(fs_, r.path, r.mode, h);
            // Only the state and the status are passed, so the path and the operation must come
            // from what fl_open recorded. Another file call in between could replace them.
            result = qd::fl_result(fs_, st);
        }
        EXPECT_EQ(result.status(), r.status);
        EXPECT_EQ(result.operation(), qd::Operation::kOpen);
        EXPECT_EQ(result.file(), r.path);
        EXPECT_EQ(result.dos_error(), r.dos_error);
        EXPECT_EQ(result.host_errno(), r.host_errno);
        EXPECT_EQ(result.cause(), r.cause);
        EXPECT_EQ(result.to_string(), r.words);
    }
    dos::close_file(holder);
}

// The open runs first, as the inner argument, and fl_result then reads a state with no failure in
// it. A success has no cause, and its text is just "done", without the file name.
TEST_F(ResultTest, AnOkResultCarriesNothing) {
    dos::Handle h = 0;
    qdtest::write_file(root_.path() / "A.QDX", "x");
    qd::Result r = qd::fl_result(fs_, qd::fl_open(fs_, "C:\\A.QDX", dos::kRead, h));
    EXPECT_TRUE(r.is_ok());
    EXPECT_EQ(r.cause(), qd::Cause::kNone);
    EXPECT_EQ(r.to_string(), "done");
    dos::close_file(h);
}

TEST_F(ResultTest, AHandlesCallIsNamedByItsCaller) {
    qdtest::write_file(root_.path() / "R.QDX", "x");
    dos::Handle h = 0;
    ASSERT_EQ(qd::fl_open(fs_, "C:\\R.QDX", dos::kRead, h), qd::kStatusOk);
    uint16_t written = 0;
    qd::Status st = qd::fl_write(fs_, h, "y", 1, written);
    // A write knows only its handle, so the caller supplies the file name as a third argument for
    // the message.
    qd::Result r = qd::fl_result(fs_, st, "C:\\R.QDX");
    EXPECT_EQ(r.status(), qd::kWriteDenied);
    EXPECT_EQ(r.operation(), qd::Operation::kWrite);
    EXPECT_EQ(r.file(), "C:\\R.QDX");
    // DOS refused a write through a handle opened for reading: no host error.
    EXPECT_EQ(r.host_errno(), 0);
    // The refusal comes from the handle's read mode. With no host error it counts as kOther and
    // not kHostRefused, and the text says "access denied" without "by the host".
    EXPECT_EQ(r.cause(), qd::Cause::kOther);
    EXPECT_EQ(r.to_string(), "C:\\R.QDX: write: access denied");
    dos::close_file(h);
}

TEST(StatusCodes, NoTwoNamedCodesShareAValueAndEachKeepsItsNumber) {
    struct Named {
        const char* name;
        qd::Status status;
        // The number a screen shows, which is not unique: kStatusBusy, kOpenNotFound and
        // kReadDenied all have 1. Only the full status value tells them apart.
        uint16_t number;
    };
    const std::vector<Named> codes = {
        {"kStatusBusy", qd::kStatusBusy, 1},           {"kStatusReported", qd::kStatusReported, 2},
        {"kStatusNoMemory", qd::kStatusNoMemory, 3},   {"kStatusAbandoned", qd::kStatusAbandoned, 101},
        {"kCommandLineTooLong", qd::kCommandLineTooLong, 1},
        {"kCreatePathNotFound", qd::kCreatePathNotFound, 1}, {"kCreateTooManyFiles", qd::kCreateTooManyFiles, 2},
        {"kCreateDenied", qd::kCreateDenied, 3},       {"kOpenNotFound", qd::kOpenNotFound, 1},
        {"kOpenTooManyFiles", qd::kOpenTooManyFiles, 2}, {"kOpenDenied", qd::kOpenDenied, 3},
        {"kOpenBadMode", qd::kOpenBadMode, 4},         {"kCloseBadHandle", qd::kCloseBadHandle, 1},
        {"kAttributesNotFound", qd::kAttributesNotFound, 1}, {"kAttributesDenied", qd::kAttributesDenied, 2},
        {"kSeekBadMethod", qd::kSeekBadMethod, 1},     {"kSeekBadHandle", qd::kSeekBadHandle, 2},
        {"kReadDenied", qd::kReadDenied, 1},           {"kReadBadHandle", qd::kReadBadHandle, 2},
        {"kWriteDenied", qd::kWriteDenied, 1},         {"kWriteBadHandle", qd::kWriteBadHandle, 2},
        {"kDeleteNotFound", qd::kDeleteNotFound, 1},   {"kDeleteDenied", qd::kDeleteDenied, 2},
        {"kDirPathNotFound", qd::kDirPathNotFound, 1}, {"kDirDenied", qd::kDirDenied, 2},
        {"kCurrentDirBadDrive", qd::kCurrentDirBadDrive, 1}, {"kFindNoMore", qd::kFindNoMore, 1},
        {"kFindNotFound", qd::kFindNotFound, 2},       {"kRenameNotFound", qd::kRenameNotFound, 1},
        {"kRenameDenied", qd::kRenameDenied, 2},       {"kRenameOtherDrive", qd::kRenameOtherDrive, 3},
        {"kRenamePathNotFound", qd::kRenamePathNotFound, 4}, {"kReplaceNotFound", qd::kReplaceNotFound, 1},
        {"kReplaceDenied", qd::kReplaceDenied, 2},     {"kFileTimeBadHandle", qd::kFileTimeBadHandle, 1},
    };
    // Collects the full values, not the numbers. insert reports false in second when a value is
    // already there, which marks the later of two clashing names.
    std::set<qd::Status> seen;
    for (const Named& c : codes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qd::status_code(c.status), c.number);
        EXPECT_TRUE(seen.insert(c.status).second) << "shares its value with another named code";
        // The status reporter shows the general code of the number.
        EXPECT_EQ(qd::as_reported(c.status), static_cast<qd::Status>(c.number));
    }
    // Two ways to say "denied" must stay apart: a status wrapped around a raw DOS error is
    // recognised as one, while the named open code is not.
    EXPECT_TRUE(qd::is_dos_status(qd::status_from_dos(dos::kAccessDenied)));
    EXPECT_FALSE(qd::is_dos_status(qd::kOpenDenied));
}

}  // namespace
