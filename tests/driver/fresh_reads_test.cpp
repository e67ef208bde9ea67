// An unbuffered FILE asks the file at every read, so that it sees what other
// programs wrote, also programs that know nothing of share modes (an editor,
// a shell redirection, a log rotation): on Linux a share mode that denies
// writing keeps out only those who ask for one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/declared_file.h"
#include "support/open_modes.h"

namespace {

using namespace testing_support::open_modes;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::Declared;
using testing_support::Do;

constexpr int kLines = 4000;  // 44,000 bytes: many windows, within one block of read-ahead

std::string Line(int n, char mark = 'r') {
    char text[16];
    std::snprintf(text, sizeof text, "%c%08d", mark, n);
    return text;
}

std::string Lines(char mark) {
    std::string bytes;
    for (int n = 0; n < kLines; ++n) bytes += Line(n, mark) + "\r\n";
    return bytes;
}

std::string Record(qk7::FileDeclaration& file) {
    const std::string record = file.RecordText();
    return record.substr(0, record.find_last_not_of(' ') + 1);
}

struct Reader {
    const char* what;
    int32_t mode;
    std::string driverString;
    std::string sendAfterOpen;  // a SEND after the OPEN, "" for none
};

const Reader kUnbufferedReaders[] = {
    {"compatibility (0x00)", kReadCompat, "", ""},
    {"deny none (0x42)", kReadWriteDenyNone, "", ""},
    {"deny write (0x20) with QUICKSCAN=OFF", kReadDenyWrite, "/QUICKSCAN=OFF", ""},
    {"deny write (0x20), QUICKSCAN=OFF sent after the OPEN", kReadDenyWrite, "", "QUICKSCAN=OFF"},
    {"deny all (0x12) with QUICKSCAN=OFF", kReadWriteDenyAll, "/QUICKSCAN=OFF", ""},
};

// Opens path as reader does and reads its first three records.
void OpenAndReadThree(qk7::FileDeclaration& file, const Reader& reader) {
    ASSERT_EQ(Do(file, op::kOpen, {uint32_t(reader.mode)}), kOk);
    if (!reader.sendAfterOpen.empty()) {
        ASSERT_EQ(Do(file, op::kSend, {}, {reader.sendAfterOpen}), kOk);
    }
    ASSERT_EQ(Do(file, op::kSet), kOk);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(Do(file, op::kNext), kOk);
        ASSERT_EQ(Record(file), Line(n));
    }
}

TEST(FreshReads, AnUnbufferedFileSeesItsFileCutByAnotherProgram) {
    for (const Reader& reader : kUnbufferedReaders) {
        SCOPED_TRACE(reader.what);
        TempDir dir;
        const std::string path = dir.File("cut.txt");
        WriteFile(path, Lines('r'));
        qk7::FileDeclaration file(Declared(path, 20, reader.driverString), &ASCII);
        OpenAndReadThree(file, reader);
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);  // as a log rotation's copy and cut does
        EXPECT_EQ(Do(file, op::kNext), kErrNoRecord) << "the old records are still read: " << Record(file);
        EXPECT_EQ(Do(file, op::kClose), kOk);
    }
}

TEST(FreshReads, AnUnbufferedFileSeesItsFileRewrittenByAnotherProgram) {
    for (const Reader& reader : kUnbufferedReaders) {
        SCOPED_TRACE(reader.what);
        TempDir dir;
        const std::string path = dir.File("rewritten.txt");
        WriteFile(path, Lines('r'));
        qk7::FileDeclaration file(Declared(path, 20, reader.driverString), &ASCII);
        OpenAndReadThree(file, reader);
        WriteFile(path, Lines('w'));  // as a shell redirection does: the same name, emptied and written anew
        for (int n = 3; n < 6; ++n) {
            ASSERT_EQ(Do(file, op::kNext), kOk);
            EXPECT_EQ(Record(file), Line(n, 'w'));
        }
        // Far ahead as well, where a read-ahead block would reach.
        const uint32_t lastPointer = uint32_t((Line(0).size() + 2) * (kLines - 1) + 1);
        ASSERT_EQ(Do(file, op::kGet, {lastPointer}), kOk);
        EXPECT_EQ(Record(file), Line(kLines - 1, 'w'));
        EXPECT_EQ(Do(file, op::kClose), kOk);
    }
}

// Buffered, the same FILE keeps the gain of reading ahead: its NEXTs through
// the whole file cost one system call per block, not one per window.
TEST(FreshReads, ABufferedFileStillReadsAheadInBlocks) {
    TempDir dir;
    const std::string path = dir.File("buffered.txt");
    WriteFile(path, Lines('r'));
    for (const Reader& reader : {Reader{"deny write (0x20), buffered", kReadDenyWrite, "", ""},
                                 Reader{"deny write (0x20), unbuffered", kReadDenyWrite, "/QUICKSCAN=OFF", ""}}) {
        SCOPED_TRACE(reader.what);
        qk7::FileDeclaration file(Declared(path, 20, reader.driverString), &ASCII);
        ASSERT_EQ(Do(file, op::kOpen, {uint32_t(reader.mode)}), kOk);
        ASSERT_EQ(Do(file, op::kSet), kOk);
        qk7::ResetPrimitiveCounts();
        int records = 0;
        while (Do(file, op::kNext) == kOk) ++records;
        EXPECT_EQ(records, kLines);
        const uint64_t reads = qk7::SystemCallCount(qk7::SystemCall::kRead);
        if (reader.driverString.empty())
            EXPECT_LE(reads, 3u) << "44,000 bytes are one block of read-ahead, then the end; not one read per window";
        else
            EXPECT_GE(reads, uint64_t(kLines)) << "an unbuffered NEXT must ask the file";
        EXPECT_EQ(Do(file, op::kClose), kOk);
    }
}

}  // namespace
