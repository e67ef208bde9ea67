// The frame's re-synchronisation to a pending position: a restore leaves the
// record a NEXT had read as the pending position, and the next NEXT first puts
// the file back there through the host's own statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qk7run/test_controls.h"
#include "support/snapshot_fixture.h"

namespace {

using testing_support::Position;
using testing_support::SnapshotFixture;

class ResyncTest : public SnapshotFixture {
protected:
    // NEXT with the host calls recorded; the record read, or "" when it failed.
    std::string RecordedNext() {
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(true);
        const std::string record = Next();
        qk7::RecordHostCalls(false);
        return record;
    }
    std::string Pending() {
        return Block()->pendingPosition != nullptr
                   ? std::string(Block()->pendingPosition, Block()->pendingPositionLength)
                   : std::string("(none)");
    }
};

// A GET after the NEXT: the restore reads the GET's record again and leaves
// the NEXT's record pending.
TEST_F(ResyncTest, NextAfterARestoreContinuesAfterTheSavedRecord) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");
    ASSERT_EQ(Run(op::kGet, {1}), kOk);
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Run(op::kSet), kOk);
    ASSERT_EQ(Next(), "alpha");

    ASSERT_EQ(Restore(snapshot), kOk);
    EXPECT_EQ(Trimmed(), "alpha");  // the GET's record
    EXPECT_EQ(Pending(), Position(8));

    EXPECT_EQ(RecordedNext(), "gamma");
    // The pending record is read once; the NEXT itself goes on after it.
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Vex$FILE_RESETf", "Vex$FILE_NEXT", "Vex$FILE_POSITIONf"}));
    EXPECT_EQ(Pending(), "(none)");
    EXPECT_EQ(RecordedNext(), "");
    EXPECT_TRUE(Statements().empty());  // released: no second re-synchronisation
}

TEST_F(ResyncTest, HostNextStatementResynchronisesOnce) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Run(op::kGet, {14}), kOk);
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Restore(snapshot), kOk);
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    Vex$FILE_NEXT(file_->block());
    qk7::RecordHostCalls(false);
    EXPECT_EQ(_Vex$ErrCodeVal(), kOk);
    EXPECT_EQ(Trimmed(), "beta");
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Vex$FILE_NEXT", "Vex$FILE_RESETf", "Vex$FILE_NEXT",
                                                      "Vex$FILE_POSITIONf"}));
    EXPECT_EQ(Pending(), "(none)");
}

TEST_F(ResyncTest, NextAfterARestoreStartsAtTheRecordThatTookThePlace) {
    // The saved NEXT found no record in the empty file; records written since
    // begin at another position, and the NEXT reads from the one reached.
    testing_support::WriteFile(path_, "");
    OpenAtStart();
    ASSERT_EQ(Run(op::kNext), kErrNoRecord);
    (void)Run(op::kGet, {1});  // nothing there either; still the last record access
    const uint32_t snapshot = Snapshot();
    testing_support::WriteFile(path_, "first\r\nsecond\r\n");
    ASSERT_EQ(Restore(snapshot), kOk);
    ASSERT_NE(Block()->pendingPosition, nullptr);

    EXPECT_EQ(RecordedNext(), "first");
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Vex$FILE_RESETf", "Vex$FILE_NEXT", "Vex$FILE_POSITIONf",
                                                      "Vex$FILE_RESETf"}));
    EXPECT_EQ(Next(), "second");
}

TEST_F(ResyncTest, FailedReadLeavesTheFileResetToThePendingPosition) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");
    ASSERT_EQ(Next(), "gamma");
    ASSERT_EQ(Run(op::kGet, {1}), kOk);
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Restore(snapshot), kOk);
    ASSERT_EQ(Pending(), Position(14));
    testing_support::WriteFile(path_, "alpha\r\nbeta\r\n");  // gamma is gone

    EXPECT_EQ(RecordedNext(), "");
    EXPECT_EQ(_Vex$ErrCodeVal(), kErrNoRecord);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Vex$FILE_RESETf", "Vex$FILE_NEXT", "Vex$FILE_RESETf"}));
    EXPECT_EQ(Block()->nextPointer, 14u);
    EXPECT_EQ(Pending(), "(none)");
    // A record written where gamma was is the next one read.
    testing_support::WriteFile(path_, "alpha\r\nbeta\r\ndelta\r\n");
    EXPECT_EQ(Next(), "delta");
}

}  // namespace
