// Property 29511: the file's size through the size operation of record reading.
#include <gtest/gtest.h>

#include <string>

#include "call/registration.h"
#include "host/operations.h"
#include "qk7run/runtime.h"
#include "support/property_sources.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;

namespace {

struct SizeCase {
    const char* what;
    int32_t mode;
    const char* driverString;
    bool open;  // false: closed again before the read
    ErrorCode error;
    const char* size;
    uint32_t keptAfter;
};

// The file had 3 bytes at OPEN and has 11 now: another program wrote the rest.
TEST(FileSizeProperty, AnswersTheSizeOperationAndAsksTheHostToClearItsError) {
    const SizeCase cases[] = {
        {"kept length of an exclusive file", kReadWriteCompat, "", true, kOk, "3", 3},
        {"shared unbuffered file asks the disk", kReadWriteDenyNone, "", true, kOk, "11", 11},
        {"shared buffered file keeps its length", kReadWriteDenyNone, "/QUICKSCAN=ON", true, kOk, "3", 3},
        {"shared unbuffered file that is not open", kReadWriteDenyNone, "", false, kErrFileNotOpen, "3", 3},
    };
    for (const SizeCase& c : cases) {
        PropertySources s([&c](qk7::FileSpec& f) { f.driverString = c.driverString; }, c.mode, "abc");
        ASSERT_EQ(s.openError, kOk) << c.what;
        ASSERT_EQ(+s.file.fileLength, 3u) << c.what;
        if (!c.open) {
            ASSERT_EQ((s.declaration->Send(op::kClose), qk7::CurrentError()), kOk) << c.what;
        }
        testing_support::WriteFile(s.path, "abc\r\ndefg\r\n");
        s.file.hostFlags = kHostRecordLastOp;  // the host's own choice, which the read keeps
        EXPECT_EQ(s.Read(29511, 0), c.size) << c.what;
        EXPECT_EQ(s.lastError, c.error) << c.what;
        EXPECT_EQ(+s.file.fileLength, c.keptAfter) << c.what;
        EXPECT_EQ(+s.file.hostFlags, kHostRecordLastOp | kHostClearErrorOnSuccess) << c.what;
    }
}

// Through the real frame and runtime: the bit that the read sets is still
// set when the call has ended, so the host clears its error after it.
TEST(FileSizeProperty, TheBitTheReadSetsOutlivesTheHostsBookkeeping) {
    testing_support::TempDir dir;
    const std::string name = dir.File("size.txt");
    testing_support::WriteFile(name, "abc\r\ndefg\r\n");
    qk7::FileSpec fileSpec;
    fileSpec.name = name;
    fileSpec.recordLength = 8;
    qk7::FileDeclaration file(fileSpec, &ASCII);
    ASSERT_EQ((file.Send(op::kOpen, {kReadDenyWrite}), qk7::CurrentError()), 0);
    auto* block = reinterpret_cast<Drv_FCB*>(file.block()->driverState);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->hostFlags & kHostClearErrorOnSuccess, 0u);
    (void)file.Send(op::kGetProp, {0}, {"29511"});
    EXPECT_EQ(qk7::PopResult(), "11");
    EXPECT_NE(block->hostFlags & kHostClearErrorOnSuccess, 0u) << "the host's bookkeeping took the bit away";
    (void)file.Send(op::kClose);
}

// Lengths are unsigned end to end: a file of 3 GiB has no negative size.
TEST(FileSizeProperty, AnswersSizesPast2GiBUnsigned) {
    for (uint32_t kept : {0x7FFFFFFFu, 0x80000000u, 0xC0000000u, 0xFFFFFFFEu}) {
        PropertySources s({}, kReadWriteCompat);  // not shared: the kept length is answered
        s.file.fileLength = kept;                 // as OPEN keeps it for so large a file
        s.file.hostFlags = kHostRecordLastOp;
        EXPECT_EQ(s.Read(29511, 0), std::to_string(kept));
        EXPECT_EQ(s.lastError, kOk);
    }
}

}  // namespace
