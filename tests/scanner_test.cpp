// The text format as the line scanner reads it: every line shape in both
// buffer modes, tab expansion, over-long lines, Ctrl-Z and failures.
#include <gtest/gtest.h>

#include <string>

#include "text_file_fixture.h"
#include "textio/line_scanner.h"

using testing_support::TempDir;
using testing_support::TextFile;
using testing_support::TextFileOptions;
using qk7::Primitive;

namespace {

constexpr uint32_t kUnset = 777;  // recordBytes before a scan, to see what a failure leaves

// One line of a file and what ReadLine must make of it. The defaults describe a plain case, with
// CR LF as the end of record, tab size 8 and Ctrl-Z not taken as data, so a row names only what it
// varies. Designated initializers must follow the order of the members, so moving a member here
// breaks rows that name it.
struct LineCase {
    const char* name;
    std::string bytes;
    std::string record;             // expected characters (the rest are blanks)
    // Counts the bytes the line takes up in the file, not the characters delivered: E, tabs, a
    // closing Ctrl-Z and the skipped rest are all included, so offset + recordBytes is where the
    // next read starts.
    uint32_t recordBytes = 0;
    ErrorCode result = kOk;
    uint32_t offset = 0;
    int32_t tab = 8;
    std::string endOfRecord = "\r\n";
    bool ctrlZIsData = false;
    uint32_t bufferSize = 0;        // 0: the default
};

// L is 10, and e, the length of E, is 2 unless a row sets endOfRecord. In "L + 10", 20 characters
// and CR LF make 22 bytes, of which 10 reach the record. After "xy", tab 4 fills to column 4 with
// 2 blanks, -3 gives exactly 3, 0 drops the tab and -100 keeps it. With a 16-byte buffer, the CR
// behind 15 characters is the window's last byte and its LF falls into the next. "\x1A" stands
// apart from "def" because a hex escape would take in the d, e and f as digits.
const LineCase kLines[] = {
    {.name = "empty line", .bytes = "\r\nnext\r\n", .record = "", .recordBytes = 2},
    {.name = "exactly L", .bytes = "0123456789\r\nnext", .record = "0123456789", .recordBytes = 12},
    {.name = "L + 10", .bytes = "0123456789ABCDEFGHIJ\r\nnext", .record = "0123456789", .recordBytes = 22},
    {.name = "longer than the buffer", .bytes = std::string(100, 'a') + "\r\nnext", .record = "aaaaaaaaaa",
     .recordBytes = 102, .bufferSize = 32},
    {.name = "E across a window end", .bytes = "0123456789ABCDE\r\nnext", .record = "0123456789",
     .recordBytes = 17, .bufferSize = 16},
    {.name = "tab 8", .bytes = "xy\tz\r\n", .record = "xy      z", .recordBytes = 6},
    {.name = "tab 4", .bytes = "xy\tz\r\n", .record = "xy  z", .recordBytes = 6, .tab = 4},
    {.name = "tab -3", .bytes = "xy\tz\r\n", .record = "xy   z", .recordBytes = 6, .tab = -3},
    {.name = "tab 0", .bytes = "xy\tz\r\n", .record = "xyz", .recordBytes = 6, .tab = 0},
    {.name = "tab -100", .bytes = "xy\tz\r\n", .record = "xy\tz", .recordBytes = 6, .tab = -100},
    {.name = "tab past the record", .bytes = "abcdefgh\tZ\r\n", .record = "abcdefgh  ", .recordBytes = 12},
    {.name = "dropped tabs use bytes", .bytes = std::string(10, '\t') + "abc\r\n", .record = "",
     .recordBytes = 15, .tab = 0},
    {.name = "lone CR", .bytes = "ab\rc\r\n", .record = "ab\rc", .recordBytes = 6},
    {.name = "three-byte E", .bytes = "ab<>c<>|d", .record = "ab<>c", .recordBytes = 8, .endOfRecord = "<>|"},
    {.name = "part of E at the end", .bytes = "ab<>", .record = "ab<>", .recordBytes = 4, .endOfRecord = "<>|"},
    {.name = "Ctrl-Z inside", .bytes = "abc\x1A" "def\r\n", .record = "abc", .recordBytes = 4},
    {.name = "behind the Ctrl-Z", .bytes = "abc\x1A" "def\r\n", .record = "def", .recordBytes = 5, .offset = 4},
    {.name = "leading Ctrl-Z", .bytes = "ab\r\n\x1A" "cd", .record = "", .recordBytes = kUnset,
     .result = kErrNoRecord, .offset = 4},
    {.name = "leading Ctrl-Z as data", .bytes = "ab\r\n\x1A" "cd", .record = "\x1A" "cd", .recordBytes = 3,
     .offset = 4, .ctrlZIsData = true},
    {.name = "last line without E", .bytes = "ab\r\ncde", .record = "cde", .recordBytes = 3, .offset = 4},
    {.name = "last line without E, Ctrl-Z as data", .bytes = "ab\r\ncde", .record = "cde", .recordBytes = 3,
     .offset = 4, .ctrlZIsData = true},
    {.name = "at the end of the data", .bytes = "ab\r\n", .record = "", .recordBytes = kUnset,
     .result = kErrNoRecord, .offset = 4},
    // The end of the data ends the skip; the window's end mark is not a byte of the line.
    {.name = "over-long last line without E", .bytes = "0123456789ABC", .record = "0123456789",
     .recordBytes = 13},
    {.name = "Ctrl-Z in the skipped rest", .bytes = "0123456789AB\x1Anext\r\n", .record = "0123456789",
     .recordBytes = 13},
    {.name = "Ctrl-Z as data in the skipped rest", .bytes = "0123456789AB\x1Anext\r\n", .record = "0123456789",
     .recordBytes = 19, .ctrlZIsData = true},
    {.name = "part of E in the skipped rest", .bytes = "0123456789AB\r\r\nx", .record = "0123456789",
     .recordBytes = 15},
};

// The text must not be longer than length: the subtraction is unsigned and would wrap to a huge
// count of blanks.
std::string Padded(const std::string& text, uint32_t length) { return text + std::string(length - text.size(), ' '); }

// Prepares the block as a record read does, then reads the line.
ErrorCode ReadAt(TextFile& t, uint32_t offset) {
    t.file.currentOffset = offset;
    // With the blanks put in first, a short line or a failed read compares equal to its padded
    // text, and nothing of a line read earlier through the same block shows behind it.
    std::memset(t.file.recordBuffer, ' ', t.file.recordLength);
    return ReadLine(t.file, offset);
}

TEST(LineScanner, EveryLineShapeInBothModes) {
    for (const LineCase& c : kLines) {
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (buffered ? " (buffered)" : " (unbuffered)"));
            // Each case and mode gets its own file and block, so no window filled by an earlier
            // case can answer a read.
            TempDir dir;
            TextFile t(dir, c.bytes, TextFileOptions{.buffered = buffered, .bufferSize = c.bufferSize});
            t.file.tabSize = c.tab;
            t.SetEndOfRecord(c.endOfRecord);
            SetFlag(t.file, kCtrlZIsData, c.ctrlZIsData);
            // The kErrNoRecord rows expect this value back, which shows that a read finding no
            // record leaves recordBytes alone.
            t.file.recordBytes = kUnset;
            EXPECT_EQ(ReadAt(t, c.offset), c.result);
            EXPECT_EQ(t.Record(), Padded(c.record, 10));
            // The unary plus hands the macro a copy of the value, not a reference to the block's
            // field.
            EXPECT_EQ(+t.file.recordBytes, c.recordBytes);
        }
    }
}

TEST(LineScanner, UnbufferedSkipReadsOncePerBufferNotOncePerByte) {
    TempDir dir;
    TextFile t(dir, std::string(1000, 'a') + "\r\nnext\r\n", TextFileOptions{.buffered = false, .bufferSize = 32});
    // Reset after the file is set up, so that only the reads of the line itself count against the
    // limit below, 1000 / 31 + 3 = 35.
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(ReadAt(t, 0), kOk);
    EXPECT_EQ(+t.file.recordBytes, 1002u);
    // About one read per 31 skipped bytes (a whole buffer less a possible E).
    EXPECT_LE(qk7::PrimitiveCount(Primitive::kRead), 1000u / 31 + 3);
    // Reading at 1000 + 2 shows that the skip ended right behind E, at the first byte of the next
    // line.
    ASSERT_EQ(ReadAt(t, 1002), kOk);
    EXPECT_EQ(t.Record(), Padded("next", 10));
}

TEST(LineScanner, BufferedLinesComeFromOneWindow) {
    TempDir dir;
    std::string lines;
    // Each line is 4 letters, a digit and CR LF, 7 bytes, shorter than the 12 bytes (L + e) a read
    // asks for.
    for (int i = 0; i < 20; ++i) lines += "line" + std::to_string(i % 10) + "\r\n";  // 140 bytes
    TextFile t(dir, lines, TextFileOptions{.buffered = true});
    qk7::ResetPrimitiveCounts();
    uint32_t offset = 0;
    for (int i = 0; i < 20; ++i) {
        // Every line whose L + e bytes lie inside the data is a window hit; the
        // last one asks for bytes past the end and reads the file again.
        ASSERT_EQ(ReadAt(t, offset), kOk) << i;
        EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), offset + 12 <= 140 ? 1u : 2u) << i;
        EXPECT_EQ(t.Trimmed(), "line" + std::to_string(i % 10));
        offset += t.file.recordBytes;
    }
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 2u);
}

TEST(LineScanner, BufferTooSmallForRecordAndEndIsAnErrorNotSuccess) {
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        TempDir dir;
        // A buffer of exactly the record length cannot hold L + e.
        TextFile t(dir, "abc\r\n", TextFileOptions{.buffered = buffered, .bufferSize = 10});
        // The error must leave both results untouched: the record stays blank and this value stays
        // in place.
        t.file.recordBytes = kUnset;
        EXPECT_EQ(ReadAt(t, 0), kErrNoMemory);
        EXPECT_EQ(t.Record(), Padded("", 10));
        EXPECT_EQ(+t.file.recordBytes, kUnset);
    }
}

TEST(LineScanner, HostReadErrorsAreReported) {
    struct Case {
        const char* name;
        uint64_t failingRead;  // 1: the line's window, 2: the skip's next window
    };
    // 40 characters without an E do not fit a 16-byte buffer, so the line needs a second window
    // and the skip's read is reached.
    for (const Case c : {Case{"line window", 1}, Case{"skip window", 2}}) {
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (buffered ? " (buffered)" : " (unbuffered)"));
            TempDir dir;
            TextFile t(dir, std::string(40, 'a') + "\r\n", TextFileOptions{.buffered = buffered, .bufferSize = 16});
            // Set once the file is ready, so the failing read is counted from the start of the
            // line.
            qk7::InjectFault(Primitive::kRead, c.failingRead, qk7::FaultKind::kError, kErrDeviceIo);
            EXPECT_EQ(ReadAt(t, 0), kErrDeviceIo);
            // The fault setting lives outside the block, so it is removed before the next turn
            // sets up its own file.
            qk7::ClearFaults();
        }
    }
}

TEST(LineScanner, EndOfRecordMatchesOnlyWhole) {
    TempDir dir;
    TextFile t(dir, "");
    struct Case {
        const char* bytes;
        uint32_t available;
        bool match;
    };
    // In the third case the LF is there in memory but lies beyond the available count, so it must
    // not be used to complete the match.
    for (const Case c : {Case{"\r\n", 2, true}, Case{"\r\nx", 3, true}, Case{"\r\n", 1, false},
                         Case{"\rx", 2, false}, Case{"\n\r", 2, false}}) {
        EXPECT_EQ(MatchEndOfRecord(t.file, c.bytes, c.available), c.match) << c.bytes << " " << c.available;
    }
    t.SetEndOfRecord("");
    EXPECT_FALSE(MatchEndOfRecord(t.file, "\r\n", 2));
}

}  // namespace
