// Reading records through the operation handlers: positioning, NEXT and its
// pointer, reads by pointer and position string, EOF and the answers.
#include <gtest/gtest.h>

#include <string>

#include "file/file_size.h"
#include "qk7run/test_controls.h"
#include "support/text_file_fixture.h"
#include "support/open_modes.h"
#include "textio/record_read.h"

using testing_support::PositionOf;
using testing_support::TempDir;
using testing_support::TextFile;
using testing_support::TextFileOptions;
using qk7::Primitive;

namespace {

// Byte offsets are 0, 7 and 9, and the file is 18 bytes long. Record pointers count from 1, so the
// lines are at pointers 1, 8 and 10, and 19 (18 + 1) is the place behind the last line. Most
// numbers expected below come from this layout, so a change to the text changes them too.
const std::string kThreeLines = "abcde\r\n\r\nabcdefg\r\n";  // lines of 5, 0 and 7 characters

// The parameter selects buffered or unbuffered access. Each TEST_P body runs once in either mode
// and must give the same answers in both.
class ReadingTest : public ::testing::TestWithParam<bool> {
protected:
    // Injected faults outlive the object that set them. An ASSERT that fails returns from the test
    // before its own ClearFaults, so they are cleared on both sides of each test to keep one
    // failure from spreading to the next.
    void SetUp() override { qk7::ClearFaults(); }
    void TearDown() override { qk7::ClearFaults(); }
    TextFileOptions Options() const { return TextFileOptions{.buffered = GetParam()}; }
    TempDir dir_;
};

// False runs first. The lambda turns the flag into a readable suffix, so a failure names its mode
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Modes, ReadingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Buffered" : "Unbuffered"; });

TEST_P(ReadingTest, NextWalksTheLinesAndStopsAt33) {
    TextFile t(dir_, kThreeLines, Options());
    ASSERT_EQ(t.Run(OpSet), kOk);
    const struct {
        uint32_t pointer;
        std::string text;
    } expected[] = {{1, "abcde"}, {8, ""}, {10, "abcdefg"}};
    for (const auto& e : expected) {
        ASSERT_EQ(t.Run(OpNext), kOk) << e.pointer;
        ASSERT_EQ(t.Run(OpPointer), kOk);
        EXPECT_EQ(t.call.returnValue, e.pointer);
        EXPECT_EQ(t.Trimmed(), e.text);
    }
    // The unary plus hands EXPECT_EQ a copy of the value; the macro takes its arguments by
    // reference and would otherwise bind to the block's member itself.
    EXPECT_EQ(+t.file.nextPointer, 19u);
    // A second NEXT at the end must fail just like the first, without moving the pointer on. The
    // failed read also leaves no current record, which is why the pointer operation then answers
    // 0.
    EXPECT_EQ(t.Run(OpNext), kErrNoRecord);
    EXPECT_EQ(t.Run(OpNext), kErrNoRecord);
    EXPECT_EQ(+t.file.nextPointer, 19u);
    ASSERT_EQ(t.Run(OpPointer), kOk);
    EXPECT_EQ(t.call.returnValue, 0u);
}

TEST_P(ReadingTest, NextBeforeAnyPositioningReadsNothing) {
    // With nextPointer still 0 there is no place to read from: NEXT succeeds, leaves the buffer as
    // it was, and sets the pointer to 1. Only the second NEXT fetches the first line.
    TextFile t(dir_, kThreeLines, Options());
    t.Fill("untouched");
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "untouched");
    EXPECT_EQ(+t.file.nextPointer, 1u);  // currentOffset 0 + recordBytes 0 + 1
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "abcde");
}

TEST_P(ReadingTest, FailedNextKeepsItsPointer) {
    struct Case {
        const char* name;
        std::string bytes;
        bool hostError;
        ErrorCode result;
    };
    // The literal is split behind \x1A because c and d are hex digits and would otherwise become
    // part of the escape.
    for (const Case& c : {Case{"leading Ctrl-Z", "ab\r\n\x1A" "cd\r\n", false, kErrNoRecord},
                          Case{"host read error", "ab\r\ncd\r\n", true, kErrDeviceIo}}) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, c.bytes, Options(), std::string(c.name) + ".txt");
        ASSERT_EQ(t.Run(OpSet), kOk);
        ASSERT_EQ(t.Run(OpNext), kOk);
        ASSERT_EQ(+t.file.nextPointer, 5u);
        // Without this the buffered mode could serve the second line from the window loaded for
        // the first, and the injected read fault would not be met.
        ASSERT_EQ(t.bf.Flush(), kOk);  // the next read goes to the file
        if (c.hostError) qk7::InjectFault(Primitive::kRead, 1, qk7::FaultKind::kError, kErrDeviceIo);
        EXPECT_EQ(t.Run(OpNext), c.result);
        EXPECT_EQ(+t.file.nextPointer, 5u);
        EXPECT_FALSE(Has(t.file, kHaveCurrent));
        qk7::ClearFaults();
        // Once the fault is gone the two cases part. The Ctrl-Z is still in the file, so NEXT
        // fails again and stays at 5; after the host error the retry reads "cd" plus its line end,
        // 4 bytes, and moves from 5 to 9.
        EXPECT_EQ(t.Run(OpNext), c.result == kErrNoRecord ? kErrNoRecord : kOk);
        EXPECT_EQ(+t.file.nextPointer, c.result == kErrNoRecord ? 5u : 9u);
    }
}

TEST_P(ReadingTest, GetReadsAtAPointerAndLeavesNextAlone) {
    TextFile t(dir_, kThreeLines, Options());
    ASSERT_EQ(t.Run(OpSet), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    // The rows depend on their order: the last two read nothing and expect the text that the third
    // row left in the buffer.
    const struct {
        OperationHandler handler;
        std::vector<uint32_t> arguments;
        ErrorCode result;
        std::string text;
    } cases[] = {
        {OpGet, {10}, kOk, "abcdefg"},
        {OpGet, {13}, kOk, "defg"},               // the middle of a line: the rest of it
        {OpGetLength, {10, 3}, kOk, "abcdefg"},   // the length is not a limit
        {OpGet, {19}, kErrNoRecord, "abcdefg"},   // file length + 1; the buffer keeps what it had
        {OpGet, {0}, kOk, "abcdefg"},             // no record: nothing read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(t.Run(c.handler, c.arguments), c.result);
        EXPECT_EQ(t.Trimmed(), c.text);
    }
    ASSERT_EQ(t.Run(OpPointer), kOk);
    EXPECT_EQ(t.call.returnValue, 0u);  // the last read made no record current
    // Still the value set by the single NEXT before the loop: offset 0 + 7 record bytes + 1. None
    // of the reads by pointer moved it, so the NEXT below finds the empty second line.
    EXPECT_EQ(+t.file.nextPointer, 8u);
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "");
}

TEST_P(ReadingTest, PositionRegetAndResetRoundTrip) {
    TextFile t(dir_, kThreeLines, Options());
    ASSERT_EQ(t.Run(OpSet), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    ASSERT_EQ(t.Run(OpPosition), kOk);
    ASSERT_EQ(t.call.resultLength, 4);
    const std::string position(t.call.resultText, 4);
    EXPECT_EQ(position, PositionOf(10));

    // Makes another record current, so that REGET has to go by the position string and not by what
    // was read last. NEXT's pointer stays at 19 through both reads.
    ASSERT_EQ(t.Run(OpGet, {1}), kOk);
    ASSERT_EQ(t.RunText(OpReget, position), kOk);
    EXPECT_EQ(t.Trimmed(), "abcdefg");
    EXPECT_EQ(+t.file.nextPointer, 19u);

    Drv_KCB key{};
    t.file.currentKey = &key;  // RESET forgets the current key
    ASSERT_EQ(t.RunText(OpReset, PositionOf(8)), kOk);
    EXPECT_EQ(+t.file.currentKey, nullptr);
    EXPECT_EQ(+t.file.nextPointer, 8u);
    // RESET keeps its own copy of the argument in the block, besides placing NEXT.
    ASSERT_EQ(+t.file.positionArgumentLength, 4u);
    EXPECT_EQ(std::string(t.file.positionArgument, 4), PositionOf(8));
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "");
    ASSERT_EQ(t.Run(OpNext), kOk);
    EXPECT_EQ(t.Trimmed(), "abcdefg");
}

TEST_P(ReadingTest, PositionAfterAFailedReadIsFourZeroBytes) {
    TextFile t(dir_, kThreeLines, Options());
    // Pointer 100 lies far behind the 18 bytes. With no current record the position is that of
    // pointer 0, still four bytes long and not an empty string.
    EXPECT_EQ(t.Run(OpGet, {100}), kErrNoRecord);
    ASSERT_EQ(t.Run(OpPosition), kOk);
    EXPECT_EQ(std::string(t.call.resultText, t.call.resultLength), std::string(4, '\0'));
}

TEST_P(ReadingTest, EofLooksAtTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t nextPointer;
        bool ctrlZIsData;
        uint32_t answer;
    };
    // The pointer is set directly, without a read before it. Pointer 19 is offset 18: nothing is
    // there in plain kThreeLines, while the longer text has its Ctrl-Z at that place, which counts
    // as the end unless it is data. Pointer 0 answers the end although the file has lines.
    for (const Case& c : {Case{"before a line", kThreeLines, 8, false, 0},
                          Case{"after the last line", kThreeLines, 19, false, 1},
                          Case{"no pointer yet", kThreeLines, 0, false, 1},
                          Case{"Ctrl-Z after the last line", kThreeLines + "\x1A", 19, false, 1},
                          Case{"Ctrl-Z as data after the last line", kThreeLines + "\x1A", 19, true, 0}}) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, c.bytes, Options(), std::string(c.name) + ".txt");
        t.file.nextPointer = c.nextPointer;
        SetFlag(t.file, kCtrlZIsData, c.ctrlZIsData);
        EXPECT_EQ(t.Run(OpEof), kOk);
        EXPECT_EQ(t.call.returnValue, c.answer);
    }
}

// A read refused for another process's region lock (Windows bars other
// handles' reads of a locked range; the fault layer stands in for it here)
// is no end: EOF answers 0 while data follows, and the NEXT after it meets
// the lock. A read that fails for any other reason still answers the end.
TEST_P(ReadingTest, EofUnderAnothersLockIsNoEnd) {
    struct Case {
        const char* name;
        uint32_t nextPointer;
        ErrorCode readFault;
        uint32_t answer;
    };
    // Pointer 19 is offset 18, equal to the file length, so no data can follow and the answer is 1
    // even under the lock. Pointers 1 and 10 have data behind them, so there the refused read must
    // not pass for the end.
    for (const Case& c : {Case{"locked before the first line", 1, kErrLocked, 0},
                          Case{"locked before the last line", 10, kErrLocked, 0},
                          Case{"locked after the last line", 19, kErrLocked, 1},
                          Case{"a device fault", 1, kErrDeviceIo, 1}}) {
        SCOPED_TRACE(c.name);
        TextFile t(dir_, kThreeLines, Options(), std::string(c.name) + ".txt");
        t.file.nextPointer = c.nextPointer;
        // One injection has to serve both the EOF and the NEXT after it; it holds until
        // ClearFaults below.
        qk7::InjectFault(Primitive::kRead, 1, qk7::FaultKind::kError, c.readFault, true);
        EXPECT_EQ(t.Run(OpEof), kOk);
        EXPECT_EQ(t.call.returnValue, c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(t.Run(OpNext), kErrLocked);
        }
        qk7::ClearFaults();
        if (c.answer == 0) {
            EXPECT_EQ(t.Run(OpEof), kOk);
            EXPECT_EQ(t.call.returnValue, 0u);
            EXPECT_EQ(t.Run(OpNext), kOk) << "the lock is gone: NEXT reads where it stopped";
            // Neither EOF nor the refused NEXT may have moved the pointer: the record now read
            // starts at offset 0 for pointer 1, and at 9 for pointer 10.
            EXPECT_EQ(+t.file.currentOffset, c.nextPointer - 1);
        }
    }
}

TEST_P(ReadingTest, BytesAnswersTheFileLengthOrTheRecordsBytes) {
    TextFile t(dir_, kThreeLines, Options());
    ASSERT_EQ(t.Run(OpSet), kOk);
    ASSERT_EQ(t.Run(OpNext), kOk);
    ASSERT_EQ(t.Run(OpBytes), kOk);
    EXPECT_EQ(t.call.returnValue, 18u);
    t.file.stateFlags |= kStateBytesIsRecord;
    ASSERT_EQ(t.Run(OpBytes), kOk);
    // The record's bytes include its line end: 5 characters + 2 for CR LF.
    EXPECT_EQ(t.call.returnValue, 7u);
}

TEST_P(ReadingTest, OemRecordsAreReadAsAnsi) {
    // The literal is split before the e, which is a hex digit and would otherwise extend \xE1.
    TextFile t(dir_, "gr\x81\xE1" "e\r\n", TextFileOptions{.buffered = GetParam(), .oem = true});
    ASSERT_EQ(t.Run(OpGet, {1}), kOk);
    EXPECT_EQ(t.Trimmed(), "gr\xFC\xDF" "e");  // CP437 to CP1252: u umlaut, sharp s
}

TEST_P(ReadingTest, WithoutAnOpenFileTheReadsAnswer37) {
    TextFile t(dir_, kThreeLines, Options());
    t.file.bufferedFile = nullptr;
    EXPECT_EQ(t.Run(OpGet, {1}), kErrFileNotOpen);
    // At pointer 0 NEXT can succeed without reading, so it is given a real place to make it need
    // the file.
    t.file.nextPointer = 1;
    EXPECT_EQ(t.Run(OpNext), kErrFileNotOpen);
    EXPECT_EQ(+t.file.nextPointer, 1u);
    EXPECT_EQ(t.Run(OpEof), kErrFileNotOpen);
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one of them
    // fails.
    t.file.bufferedFile = &t.bf;
}

TEST(Positioning, SetAndSetPointerOnlyPlaceNext) {
    TempDir dir;
    TextFile t(dir, kThreeLines);
    ASSERT_EQ(t.Run(OpGet, {8}), kOk);
    Drv_KCB key{};
    const struct {
        OperationHandler handler;
        std::vector<uint32_t> arguments;
        uint32_t nextPointer;
        // The argument is kept as it was given, apart from the place derived from it: pointer 0
        // places NEXT at 1 but is stored as 0, and OpSet, which takes no argument, leaves the
        // earlier 10.
        uint32_t pointerArgument;
    } cases[] = {{OpSetPointer, {10}, 10, 10}, {OpSet, {}, 1, 10}, {OpSetPointer, {0}, 1, 0}};
    for (const auto& c : cases) {
        // Set again for each row, because every one of these operations must clear it.
        t.file.currentKey = &key;
        ASSERT_EQ(t.Run(c.handler, c.arguments), kOk);
        EXPECT_EQ(+t.file.nextPointer, c.nextPointer);
        EXPECT_EQ(+t.file.pointerArgument, c.pointerArgument);
        EXPECT_EQ(+t.file.currentKey, nullptr);
        EXPECT_TRUE(Has(t.file, kHaveCurrent));  // the current record stays
        EXPECT_EQ(+t.file.currentOffset, 7u);
    }
}

TEST(Positioning, ShortPositionStringsAreNeverReadPastTheirEnd) {
    TempDir dir;
    TextFile t(dir, kThreeLines);
    // The first byte is the lowest: "\x0A" alone is 10, and three bytes of 1 give 0x010101. Bytes
    // behind the fourth do not count. RESET does not check the pointer against the file, so that
    // large value is accepted too, while pointer 0 places NEXT at 1.
    const struct {
        std::string text;
        uint32_t pointer;  // the missing bytes count as zero
        uint32_t nextPointer;
    } cases[] = {{std::string("\x0A", 1), 10, 10}, {std::string("\x08\x00", 2), 8, 8}, {"", 0, 1},
                 {PositionOf(10) + "tail", 10, 10}, {std::string("\x01\x01\x01", 3), 0x10101, 0x10101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // Only the string's own bytes are readable: a heap copy of exactly its size.
        std::vector<char> exact(c.text.begin(), c.text.end());
        EXPECT_EQ(PointerFromPosition(exact.data(), int32_t(exact.size())), c.pointer);
        ASSERT_EQ(t.RunText(OpReset, c.text), kOk);
        EXPECT_EQ(+t.file.nextPointer, c.nextPointer);
        // The copy keeps the full length of the argument, 8 for the row with the tail, though only
        // four bytes make the pointer.
        EXPECT_EQ(+t.file.positionArgumentLength, c.text.size());
    }
    ASSERT_EQ(t.RunText(OpReget, std::string("\x0A", 1)), kOk);
    EXPECT_EQ(t.Trimmed(), "abcdefg");
}

TEST(Positioning, ResetReusesTheCopyWhileTheLengthStays) {
    TempDir dir;
    TextFile t(dir, kThreeLines);
    ASSERT_EQ(t.RunText(OpReset, PositionOf(8)), kOk);
    const char* first = t.file.positionArgument;
    ASSERT_EQ(t.RunText(OpReset, PositionOf(10)), kOk);
    EXPECT_EQ(+t.file.positionArgument, first);
    EXPECT_EQ(std::string(t.file.positionArgument, 4), PositionOf(10));
    // Six bytes instead of four need a new buffer. Only length and content are checked, since the
    // heap may hand out the same address again.
    ASSERT_EQ(t.RunText(OpReset, PositionOf(1) + "xy"), kOk);
    EXPECT_EQ(+t.file.positionArgumentLength, 6u);
    EXPECT_EQ(std::string(t.file.positionArgument, 6), PositionOf(1) + "xy");
}

TEST(FileSizes, SharedUnbufferedFilesAskTheFileAgain) {
    TempDir dir;
    // The append adds 7 bytes, 18 + 7 = 25. Only the file that is both shared and unbuffered sees
    // them; the other two answer the length they already hold.
    const struct {
        const char* name;
        TextFileOptions options;
        uint32_t answer;
    } cases[] = {
        {"shared, unbuffered", {.buffered = false, .mode = testing_support::kReadWriteDenyNone}, 25},
        {"shared, buffered", {.buffered = true, .mode = testing_support::kReadWriteDenyNone}, 18},
        {"not shared", {.buffered = false, .mode = testing_support::kReadWriteDenyAll}, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile t(dir, kThreeLines, c.options);
        testing_support::WriteFile(t.path(), kThreeLines + "ghi\r\n\r\n");  // another process appends
        uint32_t size = 0;
        ASSERT_EQ(FileSize(t.file, &size), kOk);
        EXPECT_EQ(size, c.answer);
        // The answer is also stored in the block, so the refreshed length replaces the old one
        // there.
        EXPECT_EQ(+t.file.fileLength, c.answer);
    }
}

}  // namespace
