// The whole-file operations on real files: OPEN's derived state, the driver
// string at every OPEN, CREATE, REMOVE, COPY, RENAME, EMPTY, and FLUSH and
// CLOSE reporting writes that did not reach the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/attached_file.h"
#include "driver/operation_table.h"
#include "file/buffered_file.h"
#include "file/file_operations.h"
#include "file/options.h"
#include "handlers/handlers.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "remote/registry.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::AttachedFile;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Buffered, since no one else may write, and the test's own reads of the
// file are still allowed (deny all would refuse them where the system
// enforces share modes against every other handle, as Windows does).

bool Called(const std::vector<std::string>& calls, const std::string& name) {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

// A FILE over one file of a fresh directory, attached and not yet open.
class FileOps : public testing::Test {
protected:
    // Puts the name, record length, driver string and attributes into a FileSpec and attaches a
    // FILE to it, without opening it. Empty contents make no file on disk, which the missing-file
    // and CREATE tests rely on; a test that needs an existing file of no bytes writes it itself
    // after this call. A failed assertion here returns from this helper only, so the test body
    // still goes on.
    void Declare(const std::string& contents, uint32_t recordLength = 80, const std::string& driverString = "",
                 uint8_t attributes = 0) {
        path_ = dir_.File("data.txt");
        if (!contents.empty()) WriteFile(path_, contents);
        qk7::FileSpec fileSpec;
        fileSpec.name = path_;
        fileSpec.recordLength = recordLength;
        fileSpec.driverString = driverString;
        fileSpec.attributes = attributes;
        attached_ = std::make_unique<AttachedFile>(fileSpec);
        ASSERT_EQ(attached_->attachResult(), kOk);
    }
    // Calls the operation's handler directly instead of going through the driver's entry, so the
    // value returned is the handler's own and no posted error has to be read back. The call is
    // given the address of argument_, which is why the argument is kept in the fixture.
    ErrorCode Run(ErrorCode (*handler)(Call&), int32_t operation, uint32_t argument = 0,
                  const std::string* text = nullptr) {
        argument_ = argument;
        Call call = attached_->MakeCall(operation, text, &argument_);
        return handler(call);
    }
    ErrorCode Open(int32_t mode) { return Run(&OpOpen, op::kOpen, uint32_t(mode)); }
    ErrorCode Close() { return Run(&OpClose, op::kClose); }
    AsciiFile& file() { return attached_->file(); }

    // Runs after a failed assertion too, so it has to cope with a FILE half set up: attached_ is
    // null when Declare was never reached, and driverState is null when there is no state to
    // close. Faults are cleared before CloseText, because one still armed could fail this close or
    // reach into the next test.
    void TearDown() override {
        qk7::ClearFaults();
        qk7::RecordHostCalls(false);
        if (attached_ && attached_->block()->driverState != nullptr) (void)CloseText(file());
    }

    // Declared before attached_ on purpose: members are destroyed in reverse order, so the FILE
    // goes before the folder that holds its file.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<AttachedFile> attached_;
    uint32_t argument_ = 0;
};

// One access mode with a record length, and the state that OPEN must derive from the two.
struct ModeCase {
    const char* name;
    int32_t mode;
    uint32_t recordLength;
    bool readOnly;
    bool shared;
    bool buffered;
    uint32_t bufferSize;
    uint32_t stateBits;  // kStateWritable, kStateDenies
};

class OpenModeTest : public FileOps, public testing::WithParamInterface<ModeCase> {};

TEST_P(OpenModeTest, DerivesStateFromTheMode) {
    const ModeCase& c = GetParam();
    Declare("line one\r\nline two\r\n", c.recordLength);
    // Both bits start set, so a case expecting 0 passes only if OPEN clears what it does not set.
    // ReadCompatibility expects neither bit and would fail if OPEN merely added bits.
    file().stateFlags = kStateWritable | kStateDenies;  // left by an earlier OPEN
    ASSERT_EQ(Open(c.mode), kOk);
    AsciiFile& f = file();
    // The unary plus, here and below, hands the macro a plain value instead of a reference to the
    // field itself.
    EXPECT_EQ(+f.openMode, +c.mode);
    EXPECT_EQ((f.flags & kReadOnly) != 0, +c.readOnly);
    EXPECT_EQ((f.flags & kShared) != 0, +c.shared);
    EXPECT_EQ((f.flags & kQuickScan) != 0, +c.buffered);
    EXPECT_EQ(+f.bufferSize, +c.bufferSize);
    EXPECT_EQ(f.stateFlags & (kStateWritable | kStateDenies), +c.stateBits);
    // Two lines of 8 characters, each with CR LF, make 2 * 10 = 20 bytes. The length must be known
    // in every mode of the table, the write-only one included.
    EXPECT_EQ(+f.fileLength, 20u);
    ASSERT_NE(+f.bufferedFile, nullptr);
    // The buffering, size and memory are held both in the FILE's block and in its BufferedFile.
    // These checks keep the two in step.
    EXPECT_EQ(+f.bufferedFile->Buffered(), +c.buffered);
    EXPECT_EQ(+f.bufferedFile->Capacity(), +c.bufferSize);
    EXPECT_EQ(+f.bufferedFile->Memory(), +f.bufferMemory);
}

constexpr uint32_t W = kStateWritable;
constexpr uint32_t D = kStateDenies;

// In these cases buffering goes exactly with the denying bit: a mode that keeps no one out gets no
// window cache. With 80-byte records the buffer is 512 bytes unbuffered and 1024 buffered. With
// 600-byte records both sizes are too small, and the buffer becomes 2 * 600 = 1200 in either case.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenModeTest,
    testing::Values(ModeCase{"ReadWriteDenyNone", kReadWriteDenyNone, 80, false, true, false, 512, W},
                    ModeCase{"ReadWriteDenyAll", kReadWriteDenyAll, 80, false, false, true, 1024, W | D},
                    ModeCase{"ReadCompatibility", kReadCompat, 80, true, false, false, 512, 0},
                    ModeCase{"ReadDenyWrite", kReadDenyWrite, 80, true, false, true, 1024, D},
                    ModeCase{"ReadDenyRead", kReadDenyRead, 80, true, false, true, 1024, D},
                    ModeCase{"WriteOnlyDenyNone", kWriteDenyNone, 80, false, true, false, 512, W},
                    ModeCase{"LongRecordDenyNone", kReadWriteDenyNone, 600, false, true, false, 1200, W},
                    ModeCase{"LongRecordDenyAll", kReadWriteDenyAll, 600, false, false, true, 1200, W | D},
                    ModeCase{"LongRecordRead", kReadCompat, 600, true, false, false, 1200, 0}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST_F(FileOps, OpenToldToTheHostWithItsMode) {
    Declare("x\r\n");
    // The recorded list outlives the calls that filled it, so it is emptied first; only a call
    // made by this OPEN can then satisfy the check.
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    ASSERT_EQ(Open(kReadWriteDenyAll), kOk);
    qk7::RecordHostCalls(false);
    EXPECT_TRUE(Called(qk7::RecordedHostCalls(), "Vex$activate_drv"));
}

TEST_F(FileOps, DriverStringAppliesAtEveryOpen) {
    // The text before the first slash is not an option and must not upset those after it.
    Declare("x\r\n", 80, "x/CLIP=OFF/TAB=4");
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    EXPECT_EQ(+file().clip, 0);
    EXPECT_EQ(+file().tabSize, 4);
    const char* answer;
    int32_t length;
    // These three options change what the first OPEN set up, so that the second OPEN shows which
    // settings it makes afresh and which it leaves. ENDOFRECORD takes a count and then that many
    // character codes: 1,10 is the single character LF.
    ASSERT_EQ(ApplyOption(file(), "CLIP=ON", &answer, &length), kOk);
    ASSERT_EQ(ApplyOption(file(), "ENDOFRECORD=1,10", &answer, &length), kOk);
    ASSERT_EQ(ApplyOption(file(), "FILEBUFFERS=8", &answer, &length), kOk);
    ASSERT_EQ(Close(), kOk);
    EXPECT_EQ(+file().bufferedFile, nullptr);
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    // CLIP and the buffer are set afresh; the end of record survives.
    EXPECT_EQ(+file().clip, 0);
    EXPECT_EQ(+file().tabSize, 4);
    EXPECT_EQ(+file().bufferSize, 512u);
    // Compared by its stored length, so the check covers the exact bytes and does not depend on a
    // terminating zero.
    EXPECT_EQ(std::string(file().endOfRecord, file().endOfRecordLength), "\n");
}

TEST_F(FileOps, DriverStringOverridesTheOpenDefaults) {
    // Deny-none alone would give 512 bytes and no buffering. Getting 4 * 512 = 2048 bytes with
    // buffering on shows that the driver string is applied after the mode's defaults.
    Declare("x\r\n", 80, "/FILEBUFFERS=4/QUICKSCAN=ON");
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    EXPECT_EQ(+file().bufferSize, 2048u);
    EXPECT_TRUE(file().bufferedFile->Buffered());
}

TEST_F(FileOps, OpenReusesTheBufferedFileOfAnEarlyOption) {
    Declare("x\r\n");
    const char* answer;
    int32_t length;
    // An option that needs a buffer makes the BufferedFile before there is an open file. OPEN must
    // take over that same object; a second one would leave the first without an owner.
    ASSERT_EQ(ApplyOption(file(), "FILEBUFFERS=4", &answer, &length), kOk);
    BufferedFile* early = file().bufferedFile;
    ASSERT_NE(early, nullptr);
    ASSERT_EQ(Open(kReadWriteDenyAll), kOk);
    EXPECT_EQ(+file().bufferedFile, early);
    EXPECT_EQ(+file().bufferSize, 1024u);  // OPEN sizes the buffer afresh
}

// The end of record is 600 characters, given as the count 600 and then 600 times the code 65. With
// a 10-byte record the buffer must hold 10 + 600 = 610 bytes, more than the 512 this mode would
// otherwise get.
TEST_F(FileOps, LongEndOfRecordStillFitsBesideARecord) {
    Declare("x\r\n", 10);
    std::string codes = "ENDOFRECORD=600";
    for (int k = 0; k < 600; ++k) codes += ",65";
    const char* answer;
    int32_t length;
    ASSERT_EQ(ApplyOption(file(), codes.c_str(), &answer, &length), kOk);
    ASSERT_EQ(+file().endOfRecordLength, 600u);
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    EXPECT_EQ(+file().bufferSize, 610u);
}

TEST_F(FileOps, OpenOfAMissingFileLeavesItClosed) {
    Declare("");
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    EXPECT_EQ(Open(kReadWriteDenyNone), kErrFileNotFound);
    qk7::RecordHostCalls(false);
    // A failed OPEN must leave no BufferedFile behind, since the other operations take its
    // presence to mean that the file is open, and the host must not be told of an activation that
    // did not happen.
    EXPECT_EQ(+file().bufferedFile, nullptr);
    EXPECT_FALSE(Called(qk7::RecordedHostCalls(), "Vex$activate_drv"));
}

TEST_F(FileOps, OpenRefusals) {
    Declare("x\r\n");
    // The block owns its name as runtime heap memory, so the old one is freed before each
    // replacement. An empty name and a null one must both be refused with the same code.
    _free(file().fileName);
    file().fileName = _drv_MakeCSTRING("", 0);
    EXPECT_EQ(Open(kReadWriteDenyNone), kErrNoFileName);
    _free(file().fileName);
    file().fileName = nullptr;
    EXPECT_EQ(Open(kReadWriteDenyNone), kErrNoFileName);
    // The proper name goes back first, so that the next refusal can only come from the active
    // registration.
    file().fileName = _drv_MakeCSTRING(path_.c_str(), int32_t(path_.size()));
    SetRegistrationActive(true);
    EXPECT_EQ(Open(kReadWriteDenyNone), kErrRemoteActive);
    SetRegistrationActive(false);
    EXPECT_EQ(+file().bufferedFile, nullptr);
    // The same FILE opens once the obstacles are gone, so none of the three refusals left anything
    // behind that blocks a later OPEN.
    EXPECT_EQ(Open(kReadWriteDenyNone), kOk);
}

TEST_F(FileOps, CreateMakesTheFileAndLeavesItClosed) {
    Declare("", 80, "", kDeclCreate);
    // A marker value: CREATE leaves the FILE closed and must not touch the length in its block.
    file().fileLength = 77;
    EXPECT_EQ(Run(&OpCreate, op::kCreate), kOk);
    EXPECT_TRUE(FileExists(path_));
    EXPECT_EQ(ReadFile(path_), "");
    EXPECT_EQ(+file().bufferedFile, nullptr);
    EXPECT_EQ(+file().fileLength, 77u);
}

TEST_F(FileOps, CreateNeedsTheCreateAttribute) {
    Declare("");
    EXPECT_EQ(Run(&OpCreate, op::kCreate), kErrNotCreatable);
    EXPECT_FALSE(FileExists(path_));
}

// Only the failure is checked, not its code. The name is swapped in the block because the handler
// reads it from there.
TEST_F(FileOps, CreateInAMissingDirectoryFails) {
    Declare("", 80, "", kDeclCreate);
    _free(file().fileName);
    const std::string missing = dir_.File("no/such/dir.txt");
    file().fileName = _drv_MakeCSTRING(missing.c_str(), int32_t(missing.size()));
    EXPECT_NE(Run(&OpCreate, op::kCreate), kOk);
    EXPECT_FALSE(FileExists(missing));
}

// A deletion, the host error injected into it if there is one, and the code REMOVE must answer.
struct RemoveCase {
    const char* name;
    bool exists;
    int32_t injected;  // 0: no fault
    ErrorCode result;
};

class RemoveTest : public FileOps, public testing::WithParamInterface<RemoveCase> {};

// A missing file or path keeps its own code, while other host errors become access denied: a
// locked file and a device error both answer kErrAccessDenied.
TEST_P(RemoveTest, MapsTheDeletionsError) {
    const RemoveCase& c = GetParam();
    Declare(c.exists ? "x\r\n" : "");
    if (c.injected != 0) qk7::InjectFault(qk7::Primitive::kDelete, 1, qk7::FaultKind::kError, c.injected);
    EXPECT_EQ(Run(&OpRemove, op::kRemove), +c.result);
    // An injected error takes the place of the deletion, so the file must still be there after
    // each failure that had a file to delete.
    EXPECT_EQ(FileExists(path_), c.exists && c.result != kOk);
}

INSTANTIATE_TEST_SUITE_P(Deletions, RemoveTest,
                         testing::Values(RemoveCase{"Existing", true, 0, kOk},
                                         RemoveCase{"Missing", false, 0, kErrFileNotFound},
                                         RemoveCase{"PathNotFound", true, kErrPathNotFound, kErrPathNotFound},
                                         RemoveCase{"Locked", true, kErrLocked, kErrAccessDenied},
                                         RemoveCase{"DeviceFault", true, kErrDeviceIo, kErrAccessDenied}),
                         [](const testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

TEST_F(FileOps, CopyAndRenameUseTheBlocksNameAndKeepIt) {
    Declare("one\r\ntwo\r\n");
    const std::string copy = dir_.File("copy.txt");
    const std::string moved = dir_.File("moved.txt");
    EXPECT_EQ(Run(&OpCopy, op::kCopy, 0, &copy), kOk);
    EXPECT_EQ(ReadFile(copy), "one\r\ntwo\r\n");
    EXPECT_TRUE(FileExists(path_));
    EXPECT_EQ(Run(&OpRename, op::kRename, 0, &moved), kOk);
    EXPECT_FALSE(FileExists(path_));
    EXPECT_EQ(ReadFile(moved), "one\r\ntwo\r\n");
    // RENAME moves the file on disk but leaves the block's name alone. The FILE therefore still
    // names the old path, which is why the COPY below finds no source.
    EXPECT_STREQ(file().fileName, path_.c_str());
    // A second copy finds no source: the host's code comes back.
    EXPECT_EQ(Run(&OpCopy, op::kCopy, 0, &copy), kErrFileNotFound);
}

// A target whose copy cannot be made is a failure, not a copy reported done.
TEST_F(FileOps, CopyWhoseTargetCannotBeCopiedFailsAndDoesNothing) {
    Declare("x\r\n");
    // Armed after Declare, so that the allocations made while attaching cannot meet the fault and
    // the first one made by COPY does.
    qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, 0);
    const std::string target = dir_.File("t.txt");
    EXPECT_EQ(Run(&OpCopy, op::kCopy, 0, &target), kErrNoMemory);
    qk7::ClearFaults();
    EXPECT_FALSE(FileExists(target));
}

TEST_F(FileOps, EmptyCutsTheFileAndKeepsThePositions) {
    Declare("one\r\ntwo\r\n");
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    // Marker values that EMPTY must leave as they are, although both lie beyond the end of the
    // emptied file.
    file().nextPointer = 6;
    file().currentOffset = 5;
    EXPECT_EQ(Run(&OpEmpty, op::kEmpty), kOk);
    EXPECT_EQ(+file().fileLength, 0u);
    EXPECT_EQ(+file().nextPointer, 6u);
    EXPECT_EQ(+file().currentOffset, 5u);
    ASSERT_EQ(Close(), kOk);
    EXPECT_EQ(ReadFile(path_), "");
}

// Attached but never opened, the FILE has state but no BufferedFile. EMPTY must answer an error
// and leave the disk alone.
TEST_F(FileOps, EmptyOfAFileNeverOpenedHasNothingToCut) {
    Declare("one\r\n");
    EXPECT_EQ(Run(&OpEmpty, op::kEmpty), kErrFileNotOpen);
    EXPECT_EQ(ReadFile(path_), "one\r\n");
}

TEST_F(FileOps, EmptyThatCannotCutAnswers5) {
    Declare("one\r\n");
    ASSERT_EQ(Open(kReadWriteDenyNone), kOk);
    // The cut starts with a seek, so failing that stops it before anything changes. The device
    // error is answered as access denied, and the length stays at the 5 bytes of "one" with CR LF.
    qk7::InjectFault(qk7::Primitive::kSeek, 1, qk7::FaultKind::kError, kErrDeviceIo);
    EXPECT_EQ(Run(&OpEmpty, op::kEmpty), kErrAccessDenied);
    qk7::ClearFaults();
    EXPECT_EQ(+file().fileLength, 5u);
}

// Pending bytes in a buffered file that the host then fails to write.
struct LostWriteCase {
    const char* name;
    qk7::FaultKind kind;
    int32_t code;
    ErrorCode reported;
};

class LostWriteTest : public FileOps, public testing::WithParamInterface<LostWriteCase> {
protected:
    // Leaves nine bytes in the buffer that the file does not have yet, then makes the next write
    // fail. The fault is armed last, so the first write it can meet is the one made by the FLUSH
    // or CLOSE under test. Declare makes no file for empty contents, hence the WriteFile.
    void Pend() {
        Declare("");
        WriteFile(path_, "");
        ASSERT_EQ(Open(kReadWriteDenyWrite), kOk);
        ASSERT_EQ(file().bufferedFile->Seek(0), kOk);
        ASSERT_EQ(file().bufferedFile->Write("pending\r\n", 9).done, 9u);
        qk7::InjectFault(qk7::Primitive::kWrite, 1, GetParam().kind, GetParam().code);
    }
};

TEST_P(LostWriteTest, FlushReportsIt) {
    Pend();
    EXPECT_EQ(Run(&OpFlush, op::kFlush), +GetParam().reported);
    qk7::ClearFaults();
    // The bytes are still pending: the next flush writes them.
    EXPECT_EQ(Run(&OpFlush, op::kFlush), kOk);
    // Exactly one copy must be in the file. After the short write some of the bytes are already
    // there, so the second flush has to start at the same position; continuing from where the
    // first stopped would repeat the start of the line.
    EXPECT_EQ(ReadFile(path_), "pending\r\n");
}

// Unlike FLUSH, a failed CLOSE keeps nothing to try again: the BufferedFile is gone afterwards.
// The error is answered, but the handle must still be closed and the host told, or both would stay
// open for a FILE that counts as closed.
TEST_P(LostWriteTest, CloseReportsItAndStillCloses) {
    Pend();
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    EXPECT_EQ(Close(), +GetParam().reported);
    qk7::RecordHostCalls(false);
    EXPECT_EQ(+file().bufferedFile, nullptr);
    const std::vector<std::string> calls = qk7::RecordedHostCalls();
    EXPECT_TRUE(Called(calls, "__OsCloseFile"));
    EXPECT_TRUE(Called(calls, "Vex$ThreadedFileClose"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LostWriteTest,
    testing::Values(LostWriteCase{"ShortWrite", qk7::FaultKind::kShort, 0, kErrAccessDenied},
                    LostWriteCase{"DiskFull", qk7::FaultKind::kDiskFull, kErrDiskFull, kErrDiskFull}),
    [](const testing::TestParamInfo<LostWriteCase>& info) { return info.param.name; });

TEST_F(FileOps, FlushWritesPendingBytes) {
    Declare("");
    WriteFile(path_, "");
    ASSERT_EQ(Open(kReadWriteDenyWrite), kOk);
    ASSERT_EQ(file().bufferedFile->Seek(0), kOk);
    ASSERT_EQ(file().bufferedFile->Write("ab\r\n", 4).done, 4u);
    // Still empty: the write went to the buffer only. The deny-write mode lets the test read the
    // file while the FILE has it open.
    EXPECT_EQ(ReadFile(path_), "");
    EXPECT_EQ(Run(&OpFlush, op::kFlush), kOk);
    EXPECT_EQ(ReadFile(path_), "ab\r\n");
}

// CLOSE and CLOSE_DETACH of a FILE that never had a block.
class Unattached : public testing::Test {
protected:
    Unattached() : declaration_(qk7::FileSpec{}, &ASCII) {}
    // Hands the handler a zeroed call that carries only the block and the error found before the
    // handler ran. The handler's answer goes out through result, because the return value is the
    // list of host calls it made.
    std::vector<std::string> Run(ErrorCode (*handler)(Call&), ErrorCode prologueError, ErrorCode* result) {
        Call call{};
        call.fileBlock = declaration_.block();
        call.prologueError = prologueError;
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(true);
        *result = handler(call);
        qk7::RecordHostCalls(false);
        return qk7::RecordedHostCalls();
    }
    qk7::FileDeclaration declaration_;
};

TEST_F(Unattached, CloseSucceedsAndTellsTheHost) {
    // A value no handler is expected to answer, so a result that was never stored shows up.
    ErrorCode result = -99;
    const auto calls = Run(&OpClose, kOk, &result);
    EXPECT_EQ(result, kOk);
    // The whole list is compared, so the order counts and an extra call fails the test too.
    EXPECT_EQ(calls, (std::vector<std::string>{"Vex$ThreadedFileClose", "Vex$activate_drv"}));
}

TEST_F(Unattached, CloseKeepsThePrologueError) {
    ErrorCode result = -99;
    const auto calls = Run(&OpClose, kErrDeviceIo, &result);
    EXPECT_EQ(result, kErrDeviceIo);
    // With an error already met, the handler passes it on and does not turn to the host.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Unattached, CloseDetachAlsoDeactivates) {
    ErrorCode result = -99;
    const auto calls = Run(&OpCloseDetach, kOk, &result);
    EXPECT_EQ(result, kOk);
    // The same two calls as a plain CLOSE, with the deactivation last.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Vex$ThreadedFileClose", "Vex$activate_drv", "Vex$deactivate_drv"}));
}

}  // namespace

namespace {

// The same operations as a program sends them, through the driver's entry.
TEST(ThroughTheEntry, CloseThatLosesBytesReportsAndStillCloses) {
    TempDir dir;
    qk7::FileSpec fileSpec;
    fileSpec.name = dir.File("entry.txt");
    fileSpec.recordLength = 20;
    WriteFile(fileSpec.name, "");
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    // The host's error stays posted until it is cleared; each call's own
    // error is the one the block records.
    auto lastError = [&] { return declaration.block()->driverState->lastError; };
    declaration.Send(op::kOpen, {kReadWriteDenyAll});
    ASSERT_EQ(lastError(), kOk);
    declaration.FillRecord("hello");
    declaration.Send(op::kAdd);
    ASSERT_EQ(lastError(), kOk);
    // Deny-all buffers the FILE, so the ADD above succeeded without its bytes being written. Armed
    // only now, the fault meets the write that CLOSE makes.
    qk7::InjectFault(qk7::Primitive::kWrite, 1, qk7::FaultKind::kShort, 0);
    declaration.Send(op::kClose);
    qk7::ClearFaults();
    EXPECT_EQ(qk7::CurrentError(), kErrAccessDenied);
    EXPECT_EQ(lastError(), kErrAccessDenied);
    // CLOSE does not detach the FILE: its state remains and can be inspected, with no BufferedFile
    // and the open bit cleared.
    const AsciiFile* file = declaration.block()->driverState;
    EXPECT_EQ(+file->bufferedFile, nullptr);
    EXPECT_EQ(file->stateFlags & kStateOpen, 0u);
    // Closed for the host too: the FILE opens again.
    declaration.Send(op::kOpen, {kReadWriteDenyAll});
    // Read from the block and not from CurrentError, which may still hold the error posted by the
    // failed CLOSE.
    EXPECT_EQ(lastError(), kOk);
    declaration.Send(op::kClose);
    EXPECT_EQ(lastError(), kOk);
}

}  // namespace
