// Writing records as lines and the region lock: clipping, lengths, OEM,
// the closing Ctrl-Z, rewrites and cuts, shared-file holds, failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/line_copy.h"
#include "qk7run/test_controls.h"
#include "support/text_file_fixture.h"
#include "support/open_modes.h"
#include "textio/record_read.h"
#include "textio/record_write.h"

using testing_support::TempDir;
using testing_support::TextFile;
using testing_support::TextFileOptions;
using qk7::Primitive;

namespace {

class WritingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        qk7::ClearFaults();
        qk7::ResetPrimitiveCounts();
    }
    void TearDown() override { qk7::ClearFaults(); }
    // Deny write by default: buffered, and others may still read the file
    // (the test's own look at the disk, which deny all refuses where the
    // system enforces share modes, as Windows does).
    TextFileOptions Options(int32_t mode = testing_support::kReadWriteDenyWrite) const {
        return TextFileOptions{.buffered = GetParam(), .mode = mode};
    }
    // The file as another reader sees it, once pending bytes are written.
    static std::string Written(TextFile& t) {
        EXPECT_EQ(t.bf.Flush(), kOk);
        return t.Disk();
    }
    TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Modes, WritingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Buffered" : "Unbuffered"; });

TEST_P(WritingTest, AppendToAnEmptyFileWritesAtZeroWithoutReading) {
    TextFile t(dir_, "", Options());
    t.Fill("abc");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 0u);
    EXPECT_EQ(Written(t), "abc\r\n");
    ASSERT_EQ(t.Run(OpPointer), kOk);
    EXPECT_EQ(t.call.returnValue, 1u);
    EXPECT_EQ(+t.file.recordBytes, 5u);
    EXPECT_EQ(+t.file.fileLength, 5u);
    EXPECT_EQ(+t.file.nextPointer, 0u);  // writes do not move NEXT
}

TEST_P(WritingTest, ClipAndLengthShapeTheLine) {
    const struct {
        const char* name;
        std::string record;
        bool clip;
        OperationHandler handler;
        std::vector<uint32_t> arguments;
        std::string line;
    } cases[] = {
        {"clipped", "abc", true, OpAdd, {}, "abc\r\n"},
        {"not clipped", "abc", false, OpAdd, {}, "abc       \r\n"},
        {"blanks only", "", true, OpAdd, {}, "\r\n"},
        {"tab and NUL stay", std::string("a\t\0", 3), true, OpAdd, {}, std::string("a\t\0\r\n", 5)},
        {"length below the clipped length", "abcdef", true, OpAddLength, {2}, "ab\r\n"},
        {"length above the clipped length", "abc", true, OpAddLength, {8}, "abc\r\n"},
        {"length above the record, clip off", "abc", false, OpAddLength, {50}, "abc       \r\n"},
        {"length above the record, clip on", "abcdefghij", true, OpAddLength, {0xFFFFFFFF}, "abcdefghij\r\n"},
        // The clip drops the record's trailing blanks, not those of the asked
        // length: blanks inside it stay when text follows beyond it.
        {"length ends in blanks, text beyond", "ab  cd", true, OpAddLength, {3}, "ab \r\n"},
        {"length ends in blanks, blanks beyond", "ab", true, OpAddLength, {4}, "ab\r\n"},
        {"length ends in text", "ab  cd", true, OpAddLength, {5}, "ab  c\r\n"},
        {"length of one blank, text beyond", " b", true, OpAddLength, {1}, " \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, "", Options(), std::string(c.name) + ".txt");
        t.file.clip = c.clip ? 1 : 0;
        t.Fill(c.record);
        ASSERT_EQ(t.Run(c.handler, c.arguments), kOk);
        EXPECT_EQ(Written(t), c.line);
        EXPECT_EQ(+t.file.recordBytes, c.line.size());
        EXPECT_TRUE(t.GuardIntact());
    }
}

TEST_P(WritingTest, FirstAppendReplacesAClosingCtrlZOnce) {
    const struct {
        const char* name;
        bool ctrlZIsData;
        std::string after;
    } cases[] = {
        {"Ctrl-Z ends the file", false, "ab\r\ncd\r\nef\r\n"},
        // As data, the Ctrl-Z is a last line without its end of record: it
        // is ended before the new line, which would otherwise join it.
        {"Ctrl-Z is data", true, "ab\r\n\x1A\r\n" "cd\r\nef\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, "ab\r\n\x1A", Options(), std::string(c.name) + ".txt");
        SetFlag(t.file, kCtrlZIsData, c.ctrlZIsData);
        t.Fill("cd");
        ASSERT_EQ(t.Run(OpAdd), kOk);
        t.Fill("ef");
        ASSERT_EQ(t.Run(OpAdd), kOk);
        EXPECT_EQ(Written(t), c.after);
        EXPECT_EQ(+t.file.ctrlZChecked, 1);
    }
    // Only the first append of a block looks: a closing Ctrl-Z that this block
    // wrote itself (here through an end of record of Ctrl-Z) stays.
    TextFile t(dir_, "ab\r\n", Options(), "later.txt");
    t.Fill("cd");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    t.SetEndOfRecord("\x1A");
    t.Fill("z");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    t.SetEndOfRecord("\r\n");
    t.Fill("ef");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(Written(t), "ab\r\ncd\r\nz\x1A" "ef\r\n");
}

TEST_P(WritingTest, LengthZeroCutsTheFile) {
    {
        TextFile t(dir_, "aaaa\r\nbbbb\r\ncccc\r\n", Options(), "cut.txt");
        ASSERT_EQ(t.Run(OpPutLength, {7, 0}), kOk);
        EXPECT_EQ(Written(t), "aaaa\r\n");
        EXPECT_EQ(+t.file.fileLength, 6u);
    }
    {
        TextFile t(dir_, "aaaa\r\n", Options(), "append.txt");
        ASSERT_EQ(t.Run(OpAddLength, {0}), kOk);
        EXPECT_EQ(Written(t), "aaaa\r\n");
    }
    {
        TextFile t(dir_, "aaaa\r\n\x1A", Options(), "ctrlz.txt");
        ASSERT_EQ(t.Run(OpAddLength, {0}), kOk);
        EXPECT_EQ(Written(t), "aaaa\r\n");
        EXPECT_EQ(+t.file.fileLength, 6u);
    }
}

TEST_P(WritingTest, PutRewritesTheCurrentRecordAndPutPointerAnyPlace) {
    TextFile t(dir_, "aaaa\r\nbbbb\r\ncccc\r\n", Options());
    ASSERT_EQ(t.Run(OpSet), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    t.Fill("BBBB");
    ASSERT_EQ(t.Run(OpPut), kOk);
    t.Fill("x");
    ASSERT_EQ(t.Run(OpPutPointer, {1}), kOk);  // shorter than the old line: the rest stays
    EXPECT_EQ(Written(t), "x\r\na\r\nBBBB\r\ncccc\r\n");
    EXPECT_EQ(+t.file.nextPointer, 13u);
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "cccc");
}

TEST_P(WritingTest, WriteThenReadBack) {
    TextFile t(dir_, "", Options());
    const std::vector<std::string> lines = {"first", "", "third one", "x"};
    for (const std::string& line : lines) {
        t.Fill(line);
        ASSERT_EQ(t.Run(OpAdd), kOk);
    }
    ASSERT_EQ(t.Run(OpSet), kOk);
    for (const std::string& line : lines) {
        ASSERT_EQ(t.Run(OpNext), kOk);
        EXPECT_EQ(t.Trimmed(), line);
    }
    EXPECT_EQ(t.Run(OpNext), kErrNoRecord);
    EXPECT_EQ(Written(t), "first\r\n\r\nthird one\r\nx\r\n");
}

// The line and its end of record are copied by length class (16-byte moves,
// two 8- or 4-byte moves, single bytes, memcpy past 128 bytes): every line
// length from 0 past that limit, behind every end of record length of those
// classes, lands whole, and a line put over the first of the buffer's lines
// leaves the lines behind it as they were.
TEST_P(WritingTest, LinesOfEveryLengthLandWholeBehindEveryEndOfRecord) {
    constexpr uint32_t kRecord = 150;
    const std::string ends[] = {"\r\n", "\n", "\x1E\x1F\x1D", "<EOR>", "-end-of-rec-", "{end of record 17}"};
    for (const std::string& end : ends) {
        SCOPED_TRACE(testing::PrintToString(end));
        const TextFileOptions options{.buffered = GetParam(), .recordLength = kRecord,
                                      .mode = testing_support::kReadWriteDenyWrite};
        TextFile t(dir_, "", options, "end" + std::to_string(end.size()) + ".txt");
        t.SetEndOfRecord(end);
        std::string expected;
        for (uint32_t length = 0; length <= kRecord; ++length) {
            std::string line(length, ' ');
            for (uint32_t i = 0; i < length; ++i) line[i] = char('a' + (i + length) % 26);
            t.Fill(line);
            ASSERT_EQ(t.Run(OpAdd), kOk) << length;
            expected += line + end;
        }
        t.Fill(std::string(40, 'Z'));
        ASSERT_EQ(t.Run(OpPutPointer, {1}), kOk);  // over the empty first line and into the next ones
        expected.replace(0, 40 + end.size(), std::string(40, 'Z') + end);
        EXPECT_EQ(Written(t), expected);
        EXPECT_TRUE(t.GuardIntact());
    }
}

TEST_P(WritingTest, OemLineOnDiskKeepsTheProgramsRecordAnsi) {
    TextFile t(dir_, "",
               TextFileOptions{.buffered = GetParam(), .mode = testing_support::kReadWriteDenyWrite, .oem = true});
    t.Fill("gr\xFC\xDF" "e");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(Written(t), "gr\x81\xE1" "e\r\n");
    EXPECT_EQ(t.Trimmed(), "gr\xFC\xDF" "e");
}

TEST_P(WritingTest, ReadOnlyFileRefusesEveryWrite) {
    TextFile t(dir_, "aaaa\r\n", Options(testing_support::kReadCompat));
    for (OperationHandler handler : {OpAdd, OpPut, OpPutPointer}) {
        EXPECT_EQ(t.Run(handler, {1}), kErrAccessDenied);
    }
    EXPECT_EQ(t.Run(OpPutLength, {1, 0}), kErrAccessDenied);
    EXPECT_EQ(Written(t), "aaaa\r\n");
}

TEST_P(WritingTest, FailedWritesAreNeverSilent) {
    const struct {
        const char* name;
        Primitive primitive;
        qk7::FaultKind kind;
    } cases[] = {
        {"write error", Primitive::kWrite, qk7::FaultKind::kError},
        {"short write", Primitive::kWrite, qk7::FaultKind::kShort},
        {"seek error", Primitive::kSeek, qk7::FaultKind::kError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, "aaaa\r\n", Options(), std::string(c.name) + ".txt");
        t.Fill("bbbb");
        // A buffered write reaches the file when the buffer is flushed, so the
        // failure shows there; unbuffered, in the write itself.
        if (GetParam()) {
            ASSERT_EQ(t.Run(OpPutPointer, {1}), kOk);
            qk7::InjectFault(c.primitive, 1, c.kind, kErrDiskFull);
            EXPECT_NE(t.bf.Flush(), kOk);
        } else {
            qk7::InjectFault(c.primitive, 1, c.kind, kErrDiskFull);
            EXPECT_NE(t.Run(OpPutPointer, {1}), kOk);
            EXPECT_FALSE(Has(t.file, kHaveCurrent));
        }
        qk7::ClearFaults();
    }
}

TEST_P(WritingTest, SharedWritesHoldTheLockOnlyWhileTheyRun) {
    TextFile t(dir_, "", Options(testing_support::kReadWriteDenyNone));
    t.Fill("abc");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 1u);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kUnlock), 1u);
    EXPECT_EQ(+t.file.lockCount, 0);

    // Inside the program's lock a write neither locks again nor unlocks.
    ASSERT_EQ(t.Run(OpLock), kOk);
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 2u);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kUnlock), 1u);
    EXPECT_EQ(+t.file.lockCount, 1);
    ASSERT_EQ(t.Run(OpUnlock), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kUnlock), 2u);
    EXPECT_EQ(+t.file.lockCount, 0);
}

TEST_P(WritingTest, UnsharedWritesNeverLock) {
    TextFile t(dir_, "", Options(testing_support::kReadWriteDenyAll));
    t.Fill("abc");
    ASSERT_EQ(t.Run(OpAdd), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 0u);
    EXPECT_EQ(+t.file.lockCount, 0);
}

TEST_P(WritingTest, SharedWriteWithoutTheLockWritesNothing) {
    TextFile t(dir_, "aaaa\r\n", Options(testing_support::kReadWriteDenyNone));
    qk7::InjectFault(Primitive::kLock, 1, qk7::FaultKind::kError, kErrLocked);
    t.Fill("abc");
    EXPECT_EQ(t.Run(OpAdd), kErrAccessDenied);
    EXPECT_EQ(Written(t), "aaaa\r\n");
    EXPECT_EQ(+t.file.lockCount, 0);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kUnlock), 0u);
}

TEST_P(WritingTest, WithoutAnOpenFileWritesAndLocksAnswer37) {
    TextFile t(dir_, "", Options());
    ASSERT_EQ(t.Run(OpClose), kOk);
    ASSERT_EQ(t.file.bufferedFile, nullptr);
    EXPECT_EQ(t.Run(OpAdd), kErrFileNotOpen);
    EXPECT_EQ(t.Run(OpLock), kErrFileNotOpen);
    EXPECT_EQ(t.Run(OpLockWait, {5}), kErrFileNotOpen);
    EXPECT_EQ(+t.file.lockCount, 0);
}

TEST(RegionLock, LockRetriesWhileAnotherHoldsTheByte) {
    TempDir dir;
    TextFile t(dir, "");
    qk7::ResetPrimitiveCounts();
    qk7::InjectFault(Primitive::kLock, 1, qk7::FaultKind::kError, kErrLocked);
    EXPECT_EQ(t.Run(OpLock), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 2u);
    EXPECT_EQ(+t.file.lockCount, 1);
    // Any other failure is the answer at once.
    qk7::InjectFault(Primitive::kLock, 1, qk7::FaultKind::kError, kErrDeviceIo);
    EXPECT_EQ(t.Run(OpLock), kErrDeviceIo);
    EXPECT_EQ(+t.file.lockCount, 1);
    qk7::ClearFaults();
}

TEST(RegionLock, LockWaitGivesUpWithTheLastAnswer) {
    TempDir dir;
    // Two programs on one file: neither may deny the other.
    TextFile first(dir, "", TextFileOptions{.mode = testing_support::kReadWriteDenyNone});
    TextFile second(dir, "", TextFileOptions{.mode = testing_support::kReadWriteDenyNone});
    ASSERT_EQ(second.openError, kOk);
    ASSERT_EQ(first.Run(OpLock), kOk);
    qk7::ResetPrimitiveCounts();
    EXPECT_EQ(second.Run(OpLockWait, {0}), kErrLocked);  // one try, one pause
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 1u);
    EXPECT_EQ(+second.file.lockCount, 0);
    ASSERT_EQ(first.Run(OpUnlock), kOk);
    EXPECT_EQ(second.Run(OpLockWait, {0}), kOk);
    EXPECT_EQ(+second.file.lockCount, 1);
}

TEST(RegionLock, LockWaitTriesAgainAfterAPause) {
    TempDir dir;
    TextFile t(dir, "");
    qk7::ResetPrimitiveCounts();
    qk7::InjectFault(Primitive::kLock, 1, qk7::FaultKind::kError, kErrDeviceIo);  // every failure is retried
    EXPECT_EQ(t.Run(OpLockWait, {30}), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kLock), 2u);
    EXPECT_EQ(+t.file.lockCount, 1);
    qk7::ClearFaults();
}

TEST(RegionLock, UnlockCountsDownAndUnlocksAtZero) {
    TempDir dir;
    TextFile t(dir, "");
    EXPECT_EQ(t.Run(OpUnlock), kOk);  // nothing held
    ASSERT_EQ(t.Run(OpLock), kOk);
    ASSERT_EQ(t.Run(OpLock), kOk);
    EXPECT_EQ(+t.file.lockCount, 2);
    qk7::ResetPrimitiveCounts();
    EXPECT_EQ(t.Run(OpUnlock), kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kUnlock), 0u);
    qk7::InjectFault(Primitive::kUnlock, 1, qk7::FaultKind::kError, kErrDeviceIo);
    EXPECT_EQ(t.Run(OpUnlock), kErrDeviceIo);  // the host's answer when the count reaches 0
    EXPECT_EQ(+t.file.lockCount, 0);
    qk7::ClearFaults();
}

TEST(CopyLineBytes, MovesExactlyTheBytesAskedAtEveryLengthAndAlignment) {
    for (uint32_t n = 0; n <= 2 * kInlineCopyLimit + 20; ++n) {
        // The source is exactly n bytes of its own (a sanitizer build sees a
        // read past it); the destination has guard bytes at both ends.
        std::vector<char> source(n);
        for (uint32_t i = 0; i < n; ++i) source[i] = char(i * 7 + n);
        for (uint32_t shift = 0; shift < 16; ++shift) {
            std::vector<char> destination(shift + n + 16, '#');
            CopyLineBytes(destination.data() + shift, source.data(), n);
            ASSERT_EQ(std::string(destination.data() + shift, n), std::string(source.data(), n))
                << n << " bytes at " << shift;
            ASSERT_EQ(std::string(destination.data(), shift), std::string(shift, '#')) << n;
            ASSERT_EQ(std::string(destination.data() + shift + n, 16), std::string(16, '#')) << n;
        }
    }
    CopyLineBytes(nullptr, nullptr, 0);  // nothing to move: no pointer is used
}

TEST(ClipLength, DropsOnlyTrailingBlanks) {
    struct Case {
        std::string bytes;
        uint32_t clipped;
    };
    // Blanks in runs shorter and longer than the 16- and 64-byte steps, with
    // the last kept byte at every place inside a step; tabs and NUL bytes are
    // not blanks.
    const Case cases[] = {
        {"", 0}, {"    ", 0}, {std::string(83, ' '), 0}, {"ab  ", 2}, {" a\t ", 3},
        {"abcdefgh", 8}, {"x" + std::string(80, ' '), 1}, {"xy" + std::string(9, ' '), 2},
        {"xyz" + std::string(4, ' '), 3}, {"wxyz" + std::string(8, ' '), 4}, {"abcde" + std::string(3, ' '), 5},
        {std::string("a \0 ", 4) + std::string(12, ' '), 3}, {"a\t" + std::string(15, ' '), 2},
        {std::string(40, ' ') + "z" + std::string(39, ' '), 41},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (uint32_t k = 0; k < 192; ++k) {  // one letter at each place of three 64-byte steps
        std::string blanks(192, ' ');
        blanks[k] = 'z';
        all.push_back({blanks, k + 1});
    }
    for (const Case& c : all) {
        // The same bytes at every alignment, with a non-blank in front that
        // is not part of the count.
        for (size_t shift = 0; shift < 16; ++shift) {
            const std::string memory = std::string(shift, 'q') + c.bytes;
            EXPECT_EQ(ClipLength(memory.data() + shift, uint32_t(c.bytes.size())), c.clipped)
                << "\"" << c.bytes << "\" shifted by " << shift;
        }
    }
}

}  // namespace
