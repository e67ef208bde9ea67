// Injected faults: the nth call of a primitive fails as told, once or from
// then on, and the call counters see every call.
#include <gtest/gtest.h>

#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/scoped_fault.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using qk7::FaultKind;
using qk7::Primitive;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(name_, "0123456789");
        ASSERT_EQ(__OsOpenFile(name_.c_str(), &handle_, kReadWriteDenyNone), 0);
        // Counting starts here, so that the setup's own calls do not show up in a test's totals.
        qk7::ResetPrimitiveCounts();
    }
    void TearDown() override {
        // Faults stay armed until they are cleared or used up, so a sticky one would otherwise
        // reach the next test.
        qk7::ClearFaults();
        (void)__OsCloseFile(handle_);  // the file goes with the directory anyway
    }
    // Reads count bytes from the start; answers the code, *bytes what came.
    int32_t ReadFromStart(uint32_t count, std::string* bytes) {
        // Each read starts over at offset 0, so the expected bytes do not depend on how far an
        // earlier read, short or failed, moved the position.
        EXPECT_EQ(__OsSeekFile(handle_, 0, 0), 0);
        bytes->assign(count, '\0');
        uint32_t done = 0xDEAD;
        const int32_t result = __OsReadFile(handle_, count, bytes->data(), &done);
        // A count above the one asked for gives an empty string. If the call left done untouched,
        // 0xDEAD would therefore not enlarge the buffer.
        bytes->resize(done <= count ? done : 0);
        return result;
    }
    TempDir dir_;
    // Has to stay below dir_: members are initialised in the order of declaration, and this one
    // uses the directory.
    std::string name_ = dir_.File("f.txt");
    uint32_t handle_ = 0;
};

TEST_F(Faults, TheNthCallFailsOnceOrFromThenOn) {
    const struct {
        bool sticky;
        int32_t expected[5];
    } cases[] = {
        {false, {0, 0, 30, 0, 0}},
        {true, {0, 0, 30, 30, 30}},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(ReadFromStart(4, &bytes), 0) << "calls before the injection do not count";
        // The 3 counts from this call on, so the read just before it is left out and the third
        // pass of the loop fails. A sticky fault goes on failing until ClearFaults.
        qk7::InjectFault(Primitive::kRead, 3, FaultKind::kError, kErrDeviceIo, c.sticky);
        for (int call = 0; call < 5; ++call) {
            EXPECT_EQ(ReadFromStart(4, &bytes), c.expected[call]) << "call " << call + 1 << " sticky " << c.sticky;
            EXPECT_EQ(bytes, c.expected[call] == 0 ? "0123" : "") << "a failed read transferred bytes";
        }
        qk7::ClearFaults();
        EXPECT_EQ(ReadFromStart(4, &bytes), 0);
    }
    // Each case reads 1 + 5 + 1 = 7 times, and two cases make 14.
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 14u) << "failing calls are counted too";
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kWrite), 0u);
}

TEST_F(Faults, ShortTransfersMoveHalfTheBytesAndAnswerSuccess) {
    qk7::InjectFault(Primitive::kRead, 1, FaultKind::kShort, 0);
    std::string bytes;
    EXPECT_EQ(ReadFromStart(5, &bytes), 0);
    // Half is rounded down, so 5 bytes become 2. The code is still 0, and a caller notices the
    // loss only by the transferred count.
    EXPECT_EQ(bytes, "01");

    qk7::InjectFault(Primitive::kWrite, 1, FaultKind::kShort, 0);
    ASSERT_EQ(__OsSeekFile(handle_, 0, 0), 0);
    uint32_t done = 0;
    EXPECT_EQ(__OsWriteFile(handle_, 4, "abcd", &done), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(ReadFile(name_), "ab23456789");
}

TEST_F(Faults, AFullDiskWritesNothingFromTheNthWriteOn) {
    qk7::InjectFault(Primitive::kWrite, 2, FaultKind::kDiskFull, kErrDiskFull, true);
    // Offset 10 is the end of the file. The first write extends it to 12 bytes, and the later ones
    // must leave it at that.
    ASSERT_EQ(__OsSeekFile(handle_, 10, 0), 0);
    uint32_t done = 0;
    EXPECT_EQ(__OsWriteFile(handle_, 2, "ab", &done), 0);
    EXPECT_EQ(done, 2u);
    for (int i = 0; i < 2; ++i) {
        // Set to a value other than 0, so that the check proves the failing call itself reports
        // nothing written.
        done = 9;
        EXPECT_EQ(__OsWriteFile(handle_, 2, "cd", &done), kErrDiskFull);
        EXPECT_EQ(done, 0u);
    }
    EXPECT_EQ(ReadFile(name_), "0123456789ab");
}

TEST_F(Faults, AFailedOpenOrCreateLeavesNoHandleAndNoFile) {
    qk7::InjectFault(Primitive::kOpen, 1, FaultKind::kError, kErrTooManyOpenFiles);
    // A nonzero start value shows that the failing call resets the handle, so a caller cannot go
    // on with an old one.
    uint32_t handle = 77;
    EXPECT_EQ(__OsOpenFile(name_.c_str(), &handle, kReadDenyNone), kErrTooManyOpenFiles);
    EXPECT_EQ(handle, 0u);

    qk7::InjectFault(Primitive::kCreate, 1, FaultKind::kError, kErrDiskFull);
    handle = 77;
    EXPECT_EQ(__OsCreateFile(dir_.File("new.txt").c_str(), &handle, 0), kErrDiskFull);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(FileExists(dir_.File("new.txt")));
}

TEST_F(Faults, EachKindHasItsOwnFault) {
    qk7::InjectFault(Primitive::kLock, 1, FaultKind::kError, kErrLocked, true);
    qk7::InjectFault(Primitive::kCommit, 1, FaultKind::kError, kErrDeviceIo);
    EXPECT_EQ(__OsLockFile(handle_, 0, 1), kErrLocked);
    // Unlocking is not covered by the lock fault, which is sticky and still armed at this point.
    EXPECT_EQ(__OsUnlockFile(handle_, 0, 1), 0);
    EXPECT_EQ(__OsCommitFile(handle_), kErrDeviceIo);
    uint32_t length = 0;
    EXPECT_EQ(__OsGetFileLen(handle_, &length), 0);
    EXPECT_EQ(length, 10u);

    // The new fault brings its own count and is not sticky: the first lock succeeds, the second
    // fails. The unlock at the end releases the one that was granted.
    qk7::InjectFault(Primitive::kLock, 2, FaultKind::kError, kErrSystem);  // replaces the sticky one
    EXPECT_EQ(__OsLockFile(handle_, 0, 1), 0);
    EXPECT_EQ(__OsLockFile(handle_, 0, 1), kErrSystem);
    EXPECT_EQ(__OsUnlockFile(handle_, 0, 1), 0);
}

// A fault armed by a guard holds for the guard's scope only, also when the
// scope is left early.
TEST_F(Faults, AScopedFaultEndsWithItsScope) {
    std::string bytes;
    const auto readsUnderGuard = [&](bool leaveEarly) {
        // The guard needs a name: an unnamed temporary would be destroyed at the end of the
        // statement, before the first read. The fault is sticky, so only the guard's destructor
        // can end it.
        const ScopedFault armed(Primitive::kRead, 1, FaultKind::kError, kErrDeviceIo, true);
        EXPECT_EQ(ReadFromStart(4, &bytes), kErrDeviceIo);
        if (leaveEarly) return;
        EXPECT_EQ(ReadFromStart(4, &bytes), kErrDeviceIo);
    };
    for (const bool leaveEarly : {false, true}) {
        readsUnderGuard(leaveEarly);
        EXPECT_EQ(ReadFromStart(4, &bytes), 0) << "leave early " << leaveEarly;
        EXPECT_EQ(bytes, "0123");
    }
}

// The heap functions ask the fault switch whether to fail, as the primitives do.
TEST_F(Faults, TheHeapIsAskedLikeThePrimitives) {
    // The three allocating functions share one count, so the second call fails although it is the
    // first _calloc.
    qk7::InjectFault(Primitive::kHeap, 2, FaultKind::kError, kErrNoMemory);
    void* first = _malloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(_calloc(1, 16), nullptr);
    void* third = _realloc(nullptr, 16);
    EXPECT_NE(third, nullptr);
    _free(first);
    _free(third);
    // Taken after both _free calls and still 3, so releasing memory is not counted.
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kHeap), 3u);
    qk7::ResetPrimitiveCounts();
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kHeap), 0u);
}

}  // namespace
