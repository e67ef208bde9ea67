// Saved file state: what SNAPSHOT_STATE keeps, how RESTORE_SNAPSHOT brings the
// FILE back by replaying the host's statements, and the position of the last
// record read that the frame records for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/snapshot_fixture.h"

namespace {

using testing_support::Position;
using testing_support::SnapshotFixture;

class SnapshotTest : public SnapshotFixture {};

// --- The position of the last record read (hostFlags bit 2) ----------------

TEST_F(SnapshotTest, SuccessfulNextRecordsItsPositionInOneBuffer) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_NE(Block()->savedPosition, nullptr);
    EXPECT_EQ(std::string(Block()->savedPosition, Block()->savedPositionLength), Position(1));
    const char* buffer = Block()->savedPosition;
    ASSERT_EQ(Next(), "beta");
    EXPECT_EQ(std::string(Block()->savedPosition, Block()->savedPositionLength), Position(8));
    EXPECT_EQ(Block()->savedPosition, buffer);  // same length: the buffer is reused
}

TEST_F(SnapshotTest, PositionOfAnotherLengthReplacesTheBuffer) {
    OpenAtStart();
    // A position of another length, as another driver of the host's may leave.
    Block()->savedPosition = static_cast<char*>(_malloc(2));
    std::memcpy(Block()->savedPosition, "xy", 2);
    Block()->savedPositionLength = 2;
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Block()->savedPositionLength, 4u);
    EXPECT_EQ(std::string(Block()->savedPosition, 4), Position(1));
}

TEST_F(SnapshotTest, FailedNextKeepsThePositionOfTheLastRecordRead) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");
    ASSERT_EQ(Next(), "gamma");
    ASSERT_EQ(Run(op::kNext), kErrNoRecord);
    EXPECT_EQ(std::string(Block()->savedPosition, Block()->savedPositionLength), Position(14));
}

TEST_F(SnapshotTest, NothingIsRecordedUnlessTheHostAsks) {
    qk7::KeepSnapshotState(*file_, false);
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    EXPECT_EQ(Block()->savedPosition, nullptr);
    EXPECT_EQ(Block()->lastOpcode, 0);
    EXPECT_EQ(Block()->lastOpcode2, 0);
}

// --- Restoring ---------------------------------------------------------------

TEST_F(SnapshotTest, SnapshotOfAClosedFileClosesItAgainAndPutsTheErrorBack) {
    Vex$seterror(kErrAccessDenied);
    const uint32_t snapshot = Snapshot();
    ASSERT_NE(snapshot, 0u);
    Vex$clearerror();
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");

    EXPECT_EQ(Restore(snapshot), kOk);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Vex$FILE_CLOSE"}));
    EXPECT_EQ(Block()->stateFlags & kStateOpen, 0u);
    EXPECT_EQ(Block()->bufferedFile, nullptr);
    EXPECT_EQ(qk7::CurrentError(), kErrAccessDenied);
}

TEST_F(SnapshotTest, SnapshotOfAnOpenFileReopensItAndReplaysItsSettings) {
    OpenAtStart();
    Vex$FILE_STREAM(file_->block());
    Vex$FILE_LOCKf(file_->block());
    ASSERT_EQ(_Vex$ErrCodeVal(), kOk);
    Vex$FILE_WATCH(file_->block());
    Vex$FILE_HOLDfi(file_->block(), 5);
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Run(op::kClose), kOk);
    ASSERT_EQ(Block()->stateFlags & (kStateOpen | kStateStream | kStateLocked), 0u);

    EXPECT_EQ(Restore(snapshot), kOk);
    const std::vector<std::string> replayed = {
        "Vex$FILE_OPEN",  "Vex$FILE_STREAM", "Vex$FILE_LOCKf",     "Vex$FILE_WATCH",
        "Vex$FILE_RESETf", "Vex$FILE_NEXT",  "Vex$FILE_POSITIONf", "Vex$FILE_HOLDfi",
    };
    EXPECT_EQ(Statements(), replayed);
    AsciiFile* block = Block();
    EXPECT_EQ(block->openMode, testing_support::kReadWriteDenyNone);
    EXPECT_NE(block->bufferedFile, nullptr);
    const uint32_t wanted = kStateOpen | kStateStream | kStateLocked | kStateWatch | kStateHoldTimed;
    EXPECT_EQ(block->stateFlags & wanted, wanted);
    EXPECT_EQ(block->holdSeconds, 5u);
    EXPECT_EQ(Trimmed(), "beta");  // the saved record was read again
    EXPECT_EQ(block->pendingPosition, nullptr);
    EXPECT_EQ(Next(), "gamma");
}

TEST_F(SnapshotTest, RestoreThatFindsARecordWhereTheSavedReadFoundNoneAnswers35) {
    // Positions are byte offsets: a record read again at its offset is always
    // found there. Only a saved read that found nothing can be met by a record
    // at another position: here, records written into the empty file since.
    testing_support::WriteFile(path_, "");
    OpenAtStart();
    ASSERT_EQ(Run(op::kNext), kErrNoRecord);
    const uint32_t snapshot = Snapshot();
    testing_support::WriteFile(path_, "first\r\nsecond\r\n");

    EXPECT_EQ(Restore(snapshot), kErrRecordMoved);
    EXPECT_EQ(Trimmed(), "first");  // the record that took the place of the saved one
    EXPECT_EQ(Next(), "second");
    // The re-read cleared the positioning: a second restore replays none.
    ASSERT_EQ(Run(op::kSet), kOk);
    EXPECT_EQ(Restore(snapshot), kErrRecordMoved);
    EXPECT_EQ(Next(), "second");
}

TEST_F(SnapshotTest, SnapshotAtTheEndOfTheFileRestoresTheEnd) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");
    ASSERT_EQ(Next(), "gamma");
    ASSERT_EQ(Run(op::kNext), kErrNoRecord);
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Run(op::kSet), kOk);
    ASSERT_EQ(Next(), "alpha");

    EXPECT_EQ(Restore(snapshot), kOk);
    EXPECT_EQ(Trimmed(), "gamma");
    EXPECT_EQ(Run(op::kNext), kErrNoRecord);  // not back at the start of the file
}

TEST_F(SnapshotTest, ResetIsReplayedWithItsText) {
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Run(op::kReset, {}, {Position(14)}), kOk);
    const uint32_t snapshot = Snapshot();
    ASSERT_EQ(Run(op::kSet), kOk);
    ASSERT_EQ(Next(), "alpha");
    ASSERT_EQ(Next(), "beta");

    EXPECT_EQ(Restore(snapshot), kOk);
    const auto statements = Statements();
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.back(), "Vex$FILE_RESETf");
    EXPECT_EQ(Next(), "gamma");
}

TEST_F(SnapshotTest, PositioningSurvivesOperationsThatDoNotPosition) {
    struct Case {
        const char* what;
        int32_t operation;
        std::vector<uint32_t> arguments;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"POINTER", op::kPointer, {}, {}},
        {"a property read", op::kGetProp, {0}, {"29460"}},
        {"another snapshot", op::kSnapshotState, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAtStart();
        ASSERT_EQ(Next(), "alpha");
        const uint32_t answer = file_->Send(c.operation, c.arguments, c.texts);
        if (c.operation == op::kSnapshotState) snapshots_.push_back(answer);
        qk7::ClearStringStack();  // whatever text the operation answered
        const uint32_t snapshot = Snapshot();
        ASSERT_EQ(Next(), "beta");
        ASSERT_EQ(Next(), "gamma");

        EXPECT_EQ(Restore(snapshot), kOk);
        EXPECT_EQ(Trimmed(), "alpha");
        EXPECT_EQ(Next(), "beta");
        ASSERT_EQ(Run(op::kClose), kOk);
    }
}

TEST_F(SnapshotTest, AnotherFilesSnapshotAnswers47AndTheFileIsClosedAtTheNextCall) {
    const std::string otherPath = dir_.File("other.txt");
    testing_support::WriteFile(otherPath, "other\r\n");
    auto other = Declare(otherPath);
    const uint32_t foreign = other->Send(op::kSnapshotState);
    ASSERT_NE(foreign, 0u);
    OpenAtStart();
    ASSERT_EQ(Next(), "alpha");

    EXPECT_EQ(Restore(foreign), kErrBadDeclaration);
    EXPECT_EQ(Statements(), std::vector<std::string>{});  // nothing replayed
    EXPECT_EQ(Block()->mustClose, 1);
    EXPECT_NE(Block()->stateFlags & kStateOpen, 0u);  // closed only by the next call

    EXPECT_EQ(Run(op::kName), kOk);
    EXPECT_EQ(qk7::PopResult(), path_);
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->mustClose, 0);
    EXPECT_EQ(Block()->stateFlags & kStateOpen, 0u);
    EXPECT_EQ(Block()->bufferedFile, nullptr);
    (void)other->Send(op::kDiscardSnapshot, {foreign});  // answers 0 always
}

TEST_F(SnapshotTest, MissingSnapshotAnswers78AndDiscardingNothingSucceeds) {
    OpenAtStart();
    EXPECT_EQ(Restore(0), kErrNoSnapshot);
    EXPECT_EQ(Run(op::kDiscardSnapshot, {0}), kOk);
    EXPECT_NE(Block()->stateFlags & kStateOpen, 0u);
}

}  // namespace
