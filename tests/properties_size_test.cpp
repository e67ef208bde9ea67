// Property 29511: the file's size through the size operation of record reading.
#include <gtest/gtest.h>

#include "file/buffered_file.h"
#include "property_sources.h"
#include "test_support.h"

namespace {

// Reads property 29511 in four cases and checks the answer, the error, the kept length and the
// host flags. The disk holds 11 bytes while the block is told 3, so the answer itself shows which
// of the two was asked. Only a shared file without buffering that is open goes to the disk, and
// its answer also replaces the kept length.
struct SizeCase {
    const char* what;
    uint8_t flags;
    bool open;
    ErrorCode error;
    const char* size;
    uint32_t keptAfter;
};

// The file on disk has 11 bytes; the block keeps a length of 3.
TEST(FileSizeProperty, AnswersTheSizeOperationAndAsksTheHostToClearItsError) {
    const SizeCase cases[] = {
        {"kept length of an exclusive file", 0, true, kOk, "3", 3},
        {"shared unbuffered file asks the disk", kShared, true, kOk, "11", 11},
        {"shared buffered file keeps its length", kShared | kQuickScan, true, kOk, "3", 3},
        {"shared unbuffered file that is not open", kShared, false, kErrFileNotOpen, "3", 3},
    };
    testing_support::TempDir dir;
    const std::string name = dir.File("size.txt");
    testing_support::WriteFile(name, "abc\r\ndefg\r\n");
    for (const SizeCase& c : cases) {
        PropertySources s;
        BufferedFile text;
        text.Init();
        if (c.open) {
            ASSERT_EQ(text.Open(name.c_str(), 0), kOk) << c.what;
            s.file.bufferedFile = &text;
        }
        s.file.flags = c.flags;
        s.file.fileLength = 3;
        // Set before the read, so the flag check below shows that the read adds its own bit and
        // leaves this one in place.
        s.file.hostFlags = kHostRecordLastOp;
        EXPECT_EQ(s.Read(29511, 0), c.size) << c.what;
        EXPECT_EQ(s.lastError, c.error) << c.what;
        EXPECT_EQ(+s.file.fileLength, c.keptAfter) << c.what;
        EXPECT_EQ(+s.file.hostFlags, kHostRecordLastOp | kHostClearErrorOnSuccess) << c.what;
        text.Release();
    }
}

}  // namespace
