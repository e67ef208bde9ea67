// The FILE statements reach the driver of their FILE with the operation they
// stand for and its argument list; the statements without a driver operation
// mark the attached block; NEXT and PREVIOUS release a pending position.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;

namespace {

// What the fake driver entry saw of one call.
struct EntryCall {
    int32_t operation;
    FileBlock* file;
    uint32_t arguments[4];
    std::string poppedText;  // RESET, REGET: the position text taken off the stack
    uint32_t hostFlags;      // of the attached block at the time of the call
};

std::vector<EntryCall> entryCalls;
int32_t entryError = 0;  // posted by the fake for every operation but CLOSE_DETACH

// A driver entry of the smallest kind: records its arguments, takes the
// position text of RESET and REGET, leaves one for POSITION, posts entryError.
uint32_t FakeEntry(int32_t operation, FileBlock* file, const uint32_t* arguments) {
    EntryCall call{operation, file, {arguments[0], arguments[1], arguments[2], arguments[3]}, {}, 0};
    if (auto* block = reinterpret_cast<Drv_FCB*>(file->driverState)) call.hostFlags = block->hostFlags;
    if (operation == 0x3F || operation == 0x40 || operation == 0x42) {
        TempString text{};
        Vex$PopTemp(&text);
        if (text.text != nullptr) call.poppedText.assign(text.text, size_t(text.length));
        Vex$freestr(&text);
    }
    if (operation == 0x3D || operation == 0x3E) Vex$PushString("POS", 3);
    if (operation == 0x68) file->driverState = nullptr;  // the fake's detach
    entryCalls.push_back(call);
    if (operation != 0x68 && entryError != 0) {
        Vex$seterror(entryError);
        Vex$SetErrorFile(file);
    }
    return 0;
}

uint32_t Address(const void* pointer) { return uint32_t(uintptr_t(pointer)); }

class FileStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        entryCalls.clear();
        entryError = 0;
        qk7::ClearStringStack();
        Vex$clearerror();
    }
    void TearDown() override { qk7::ClearStringStack(); }

    static qk7::FileSpec Declared() {
        qk7::FileSpec fileSpec;
        fileSpec.name = "statements.txt";
        fileSpec.keys = {{"FIRST", "K1", {{1, 1}}, 0}, {"SECOND", "K2", {{1, 1}}, 0}};
        return fileSpec;
    }
    // Hangs a block of the host's layout on the FILE, as a driver's attach would.
    void Attach() {
        std::memset(&block_, 0, sizeof block_);
        block_.fileBlock = file_.block();
        file_.block()->driverState = reinterpret_cast<AsciiFile*>(&block_);
    }

    qk7::FileDeclaration file_{Declared(), FakeEntry};
    Drv_FCB block_{};
};

TEST_F(FileStatementTest, EachStatementSendsItsOperationAndArguments) {
    FileBlock* f = file_.block();
    KeyBlock* k1 = file_.key(0);
    KeyBlock* k2 = file_.key(1);
    const uint32_t a1 = Address(k1);
    const uint32_t a2 = Address(k2);
    struct Case {
        const char* statement;
        std::function<void()> run;
        int32_t operation;
        std::vector<uint32_t> arguments;  // the leading entries the driver reads
    };
    const Case cases[] = {
        {"OPEN", [&] { Vex$FILE_OPEN(f, kReadWriteDenyNone); }, 0x19, {kReadWriteDenyNone}},
        {"CLOSE", [&] { Vex$FILE_CLOSE(f); }, 0x07, {}},
        {"SETf", [&] { Vex$FILE_SETf(f); }, 0x29, {}},
        {"SETfl", [&] { Vex$FILE_SETfl(f, 1234); }, 0x2B, {1234}},
        {"SETfk", [&] { Vex$FILE_SETfk(f, 7); }, 0x2A, {7}},
        {"SETk", [&] { Vex$FILE_SETk(k1); }, 0x2C, {a1}},
        {"SETkk", [&] { Vex$FILE_SETkk(k1, k2); }, 0x2D, {a1, a2}},
        {"SETkl", [&] { Vex$FILE_SETkl(k2, 99); }, 0x2E, {a2, 99}},
        {"SETkkl", [&] { Vex$FILE_SETkkl(k2, k1, 5); }, 0x2F, {a2, a1, 5}},
        {"RESETk", [&] { Vex$FILE_RESETk(k1); }, 0x40, {a1}},
        {"NEXT", [&] { Vex$FILE_NEXT(f); }, 0x18, {}},
        {"PREV", [&] { Vex$FILE_PREV(f); }, 0x1F, {}},
        {"LOCKf", [&] { Vex$FILE_LOCKf(f); }, 0x14, {}},
        {"POSITIONk", [&] { Vex$FILE_POSITIONk(k2); }, 0x3E, {a2}},
    };
    for (const Case& c : cases) {
        entryCalls.clear();
        c.run();
        ASSERT_EQ(entryCalls.size(), 1u) << c.statement;
        const EntryCall& call = entryCalls[0];
        EXPECT_EQ(call.operation, c.operation) << c.statement;
        EXPECT_EQ(call.file, f) << c.statement;  // key statements reach the FILE that declares the key
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(call.arguments[i], c.arguments[i]) << c.statement << " entry " << i;
    }
    qk7::ClearStringStack();  // the POSITIONk answer
}

TEST_F(FileStatementTest, ResetAndRegetTakeThePositionTextAndPositionLeavesOne) {
    Vex$PushString("AT-1", 4);
    Vex$FILE_RESETf(file_.block());
    Vex$PushString("AT-2", 4);
    Vex$FILE_REGETf(file_.block());
    ASSERT_EQ(entryCalls.size(), 2u);
    EXPECT_EQ(entryCalls[0].operation, 0x3F);
    EXPECT_EQ(entryCalls[0].poppedText, "AT-1");
    EXPECT_EQ(entryCalls[1].operation, 0x42);
    EXPECT_EQ(entryCalls[1].poppedText, "AT-2");
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
    Vex$FILE_POSITIONf(file_.block());
    EXPECT_EQ(entryCalls.back().operation, 0x3D);
    EXPECT_EQ(qk7::PopResult(), "POS");
}

TEST_F(FileStatementTest, StatementErrorIsWhatTheDriverPosted) {
    entryError = kErrNoRecord;
    Vex$FILE_NEXT(file_.block());
    EXPECT_EQ(_Vex$ErrCodeVal(), kErrNoRecord);
    entryError = 0;
    Vex$FILE_SETf(file_.block());
    EXPECT_EQ(_Vex$ErrCodeVal(), 0);  // a new statement starts clean
}

TEST_F(FileStatementTest, HostOnlyStatementsMarkTheAttachedBlock) {
    Vex$FILE_STREAM(file_.block());  // nothing attached yet: nothing to mark, no driver call
    EXPECT_TRUE(entryCalls.empty());
    Attach();
    Vex$FILE_STREAM(file_.block());
    Vex$FILE_WATCH(file_.block());
    Vex$FILE_HOLDf(file_.block());
    EXPECT_EQ(block_.stateFlags, kStateStream | kStateWatch | kStateHold);
    Vex$FILE_HOLDfi(file_.block(), 30);
    EXPECT_EQ(block_.stateFlags & kStateHoldTimed, kStateHoldTimed);
    EXPECT_EQ(block_.holdSeconds, 30u);
    EXPECT_TRUE(entryCalls.empty());  // none of them has a driver operation
    Vex$FILE_SETfk(file_.block(), 12);
    EXPECT_EQ(block_.setKeyArgument, 12u);
}

TEST_F(FileStatementTest, LockMarksTheFileLockedOnlyWhenTheDriverLocked) {
    Attach();
    entryError = kErrLocked;
    Vex$FILE_LOCKf(file_.block());
    EXPECT_EQ(block_.stateFlags & kStateLocked, 0u);
    entryError = 0;
    Vex$FILE_LOCKf(file_.block());
    EXPECT_EQ(block_.stateFlags & kStateLocked, kStateLocked);
    EXPECT_EQ(entryCalls.size(), 2u);
}

TEST_F(FileStatementTest, ReadsReleaseAPendingPositionForTheirOwnCallOnly) {
    Attach();
    char pending[4] = {1, 0, 0, 0};
    Vex$FILE_NEXT(file_.block());  // no pending position: bit 5 stays clear
    block_.pendingPosition = pending;
    block_.pendingPositionLength = 4;
    Vex$FILE_NEXT(file_.block());
    Vex$FILE_PREV(file_.block());
    ASSERT_EQ(entryCalls.size(), 3u);
    EXPECT_EQ(entryCalls[0].hostFlags & kHostDiscardPending, 0u);
    EXPECT_EQ(entryCalls[1].hostFlags & kHostDiscardPending, kHostDiscardPending);
    EXPECT_EQ(entryCalls[2].hostFlags & kHostDiscardPending, kHostDiscardPending);
    EXPECT_EQ(block_.hostFlags & kHostDiscardPending, 0u);  // taken away again afterwards
    block_.hostFlags = kHostDiscardPending;                  // set before: stays set
    Vex$FILE_NEXT(file_.block());
    EXPECT_EQ(block_.hostFlags, kHostDiscardPending);
    block_.pendingPosition = nullptr;
}

TEST_F(FileStatementTest, ChoicesOfTheFileReachItsBlock) {
    Attach();
    qk7::KeepSnapshotState(file_, true);
    // Kept state is recorded only for the operations a restore replays.
    struct Case {
        int32_t operation;
        uint32_t bits;
    };
    const Case cases[] = {
        {0x18, kHostRecordLastOp | kHostRecordLastOp2},  // NEXT
        {0x29, kHostRecordLastOp},                       // SET
        {0x3F, kHostRecordLastOp},                       // RESET
        {0x19, kHostRecordLastOp},                       // OPEN
        {0x42, kHostRecordLastOp2},                      // REGET
        {0x1B, 0},                                       // POINTER
        {0x48, 0},                                       // GETPROP
        {0x62, 0},                                       // SNAPSHOT_STATE
    };
    for (const Case& c : cases) {
        _drv_update_state(&block_, nullptr, c.operation, 0, 0);
        EXPECT_EQ(block_.hostFlags, c.bits) << c.operation;
    }
    // A positioning that reads nothing forgets the last record access; a
    // read of a record at a pointer does not.
    for (int32_t operation : {0x19, 0x07, 0x29, 0x3F}) {
        block_.lastOpcode2 = 0x18;
        _drv_update_state(&block_, nullptr, operation, 0, 0);
        EXPECT_EQ(block_.lastOpcode2, 0) << operation;
    }
    block_.lastOpcode2 = 0x18;
    _drv_update_state(&block_, nullptr, 0x10, 0, 0);
    EXPECT_EQ(block_.lastOpcode2, 0x18);
    qk7::ClearErrorOnSuccess(file_, true);
    qk7::KeepSnapshotState(file_, false);
    EXPECT_EQ(block_.hostFlags, kHostClearErrorOnSuccess);
    // A block attached later gets them with its first operation's bookkeeping.
    block_.hostFlags = kHostDiscardPending;
    _drv_update_state(&block_, nullptr, 0x17, 0, 1);
    EXPECT_EQ(block_.hostFlags, kHostClearErrorOnSuccess | kHostDiscardPending);
}

// The driver sets bit 0 itself (a read of the file size does): the runtime's
// bookkeeping after each operation keeps it, with the program's choices or
// without them, so that the frame's epilogue still sees it.
TEST_F(FileStatementTest, ABitTheDriverSetIsKeptByTheHostsBookkeeping) {
    Attach();
    block_.hostFlags = kHostClearErrorOnSuccess;  // as the driver sets it
    _drv_update_state(&block_, nullptr, 0x48, 0, 0);
    EXPECT_EQ(block_.hostFlags, kHostClearErrorOnSuccess) << "without choices";
    qk7::KeepSnapshotState(file_, true);
    for (int32_t operation : {0x18, 0x1B, 0x29, 0x48}) {
        _drv_update_state(&block_, nullptr, operation, 0, 0);
        EXPECT_NE(block_.hostFlags & kHostClearErrorOnSuccess, 0u) << operation;
    }
    qk7::ClearErrorOnSuccess(file_, true);
    qk7::ClearErrorOnSuccess(file_, false);
    qk7::KeepSnapshotState(file_, false);
    EXPECT_EQ(block_.hostFlags, kHostClearErrorOnSuccess) << "the runtime took back more than its own bits";
    // The runtime's own bit goes when the choice goes.
    block_.hostFlags = 0;
    qk7::ClearErrorOnSuccess(file_, true);
    EXPECT_EQ(block_.hostFlags, kHostClearErrorOnSuccess);
    qk7::ClearErrorOnSuccess(file_, false);
    EXPECT_EQ(block_.hostFlags, 0u);
}

TEST(FileStatementWithoutDriver, PostsNotSupportedAndKeepsTheStackBalanced) {
    qk7::ClearStringStack();
    FileBlock stray{};
    Vex$PushString("AT", 2);
    Vex$FILE_RESETf(&stray);
    EXPECT_EQ(_Vex$ErrCodeVal(), kErrNotSupported);
    EXPECT_EQ(qk7::CurrentErrorFile(), &stray);
    EXPECT_EQ(qk7::StringStackDepth(), 0u);  // the position text is taken all the same
    Vex$FILE_POSITIONf(&stray);
    EXPECT_EQ(qk7::StringStackDepth(), 1u);  // and an answer is left where one is expected
    EXPECT_EQ(qk7::PopResult(), "");
    KeyBlock strayKey{};
    Vex$FILE_SETk(&strayKey);
    EXPECT_EQ(_Vex$ErrCodeVal(), kErrNotSupported);
    Vex$clearerror();
}

}  // namespace
