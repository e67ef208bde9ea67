// Property 29442: a line of the program's text appended to the trace log.
#include <gtest/gtest.h>

#include <string>

#include "support/open_modes.h"
#include "support/property_sources.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Each test appends lines through property 29442 to a block whose trace log lies in a directory of
// the test's own, then judges the result by the file's text and by the runtime's counts of opens,
// creates, writes and closes. SetUp turns tracing on and zeroes those counts, so they cover only
// what the test does afterwards. Append returns the driver's error code, which stays kOk even when
// the log cannot be made or written.
class TraceLine : public ::testing::Test {
protected:
    // The host's trace choice for the block: on, into dir's trace.log. It is
    // taken back before the FILE is closed, so that the close is not traced.
    void SetUp() override {
        // The name is a heap copy because a test may release it with _free and put another in its
        // place.
        s.file.traceFileName = _strdup(dir.File("trace.log").c_str());
        s.file.traceOn = 1;
        qk7::ResetPrimitiveCounts();
    }
    void TearDown() override {
        // Faults go first, so that one injected by a test that ended early cannot reach the calls
        // that follow or the next test.
        qk7::ClearFaults();
        s.file.traceOn = 0;
    }

    ErrorCode Append(const std::string& line) {
        return WriteProperty(s.file, "29442", 0, line.c_str(), int32_t(line.size()));
    }
    std::string Log() const { return ReadFile(dir.File("trace.log")); }

    // Declared before s and therefore destroyed after it: the directory is still there while the
    // block is torn down.
    testing_support::TempDir dir;
    PropertySources s;
};

TEST_F(TraceLine, WhileTracingIsOffNothingIsWritten) {
    s.file.traceOn = 0;
    EXPECT_EQ(Append("remark"), kOk);
    EXPECT_FALSE(testing_support::FileExists(dir.File("trace.log")));
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kOpen), 0u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kCreate), 0u);
}

TEST_F(TraceLine, IsAppendedToAnExistingLogThatIsOpenedAndClosedAgain) {
    WriteFile(dir.File("trace.log"), "earlier\r\n");
    EXPECT_EQ(Append("a remark"), kOk);
    EXPECT_EQ(Append("another"), kOk);
    EXPECT_EQ(Log(), "earlier\r\na remark\r\nanother\r\n");
    // One open and one close for each Append: the handle is not kept between lines, and the
    // block's own handle is back at 0 afterwards.
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kOpen), 2u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kClose), 2u);
    EXPECT_EQ(+s.file.traceHandle, 0u);
}

TEST_F(TraceLine, CreatesAMissingLog) {
    EXPECT_EQ(Append("first"), kOk);
    EXPECT_EQ(Log(), "first\r\n");
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kCreate), 1u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kClose), 1u);
}

// The log the host keeps open is written at its end and stays open.
TEST_F(TraceLine, UsesTheOpenLogAndLeavesItOpen) {
    WriteFile(dir.File("trace.log"), "host line\r\n");
    uint32_t handle = 0;
    ASSERT_EQ(__OsOpenFile(s.file.traceFileName, &handle, testing_support::kReadWriteCompat), 0);
    s.file.traceHandle = handle;
    // The open above belongs to the test. Zeroing here leaves only what Append does in the counts.
    qk7::ResetPrimitiveCounts();
    EXPECT_EQ(Append("mine"), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kOpen), 0u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kClose), 0u);
    EXPECT_EQ(+s.file.traceHandle, handle);
    EXPECT_EQ(__OsCloseFile(handle), 0);
    // The handle is closed by now, so the block must not go on naming it when it is torn down.
    s.file.traceHandle = 0;
    EXPECT_EQ(Log(), "host line\r\nmine\r\n");
}

TEST_F(TraceLine, ALogThatCannotBeMadeIsNoFailure) {
    _free(s.file.traceFileName);
    // The parent directory does not exist, so creating the file fails as well as opening it, and
    // no write is tried.
    s.file.traceFileName = _strdup(dir.File("missing/dir/trace.log").c_str());
    EXPECT_EQ(Append("lost"), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kWrite), 0u);
}

TEST_F(TraceLine, AFailingWriteIsNoFailureAndTheLogIsStillClosed) {
    // An existing log lets Append get as far as the write, where the fault waits.
    WriteFile(dir.File("trace.log"), "");
    qk7::InjectFault(qk7::Primitive::kWrite, 1, qk7::FaultKind::kError, kErrDiskFull, true);
    EXPECT_EQ(Append("lost"), kOk);
    qk7::ClearFaults();
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kClose), 1u);
}

}  // namespace
