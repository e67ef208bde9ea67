// The text format as the line scanner reads it: every line shape in both
// buffer modes, tab expansion, over-long lines, Ctrl-Z and failures.
#include <gtest/gtest.h>

#include <string>

#include "qk7run/test_controls.h"
#include "support/text_file_fixture.h"
#include "textio/byte_search.h"
#include "textio/line_scanner.h"

using testing_support::TempDir;
using testing_support::TextFile;
using testing_support::TextFileOptions;
using qk7::Primitive;

namespace {

constexpr uint32_t kUnset = 777;  // recordBytes before a scan, to see what a failure leaves

struct LineCase {
    const char* name;
    std::string bytes;
    std::string record;             // expected characters (the rest are blanks)
    uint32_t recordBytes = 0;
    ErrorCode result = kOk;
    uint32_t offset = 0;
    int32_t tab = 8;
    std::string endOfRecord = "\r\n";
    bool ctrlZIsData = false;
    uint32_t bufferSize = 0;        // 0: the default
};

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
    {.name = "LF CR is no CR LF", .bytes = "ab\n\rc\r\n", .record = "ab\n\rc", .recordBytes = 7},
    {.name = "part of CR LF at the end", .bytes = "ab\r\ncd\r", .record = "cd\r", .recordBytes = 3, .offset = 4},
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

std::string Padded(const std::string& text, uint32_t length) { return text + std::string(length - text.size(), ' '); }

// Prepares the block as a record read does, then reads the line. The record
// holds what the last read left (here '#'), which the read must blank behind
// the line, or everywhere when it fails.
ErrorCode ReadAt(TextFile& t, uint32_t offset) {
    t.file.currentOffset = offset;
    std::memset(t.file.recordBuffer, '#', t.file.recordLength);
    return ReadLine(t.file, offset);
}

TEST(LineScanner, EveryLineShapeInBothModes) {
    for (const LineCase& c : kLines) {
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (buffered ? " (buffered)" : " (unbuffered)"));
            TempDir dir;
            TextFile t(dir, c.bytes, TextFileOptions{.buffered = buffered, .bufferSize = c.bufferSize});
            t.file.tabSize = c.tab;
            t.SetEndOfRecord(c.endOfRecord);
            SetFlag(t.file, kCtrlZIsData, c.ctrlZIsData);
            t.file.recordBytes = kUnset;
            EXPECT_EQ(ReadAt(t, c.offset), c.result);
            EXPECT_EQ(t.Record(), Padded(c.record, 10));
            EXPECT_EQ(+t.file.recordBytes, c.recordBytes);
        }
    }
}

// The format's rules applied byte by byte to the whole file, as a reference:
// the record gets the line's first L characters after tab expansion, and
// recordBytes runs to the end of E, through a Ctrl-Z that ends the file, or
// to the end of the data.
struct Expected {
    std::string record;
    uint32_t recordBytes = 0;
};

Expected ReferenceLine(const std::string& bytes, uint32_t offset, uint32_t length, const std::string& e, int32_t tab,
                       bool ctrlZEnds) {
    Expected out;
    const auto endAt = [&](size_t at) { return bytes.compare(at, e.size(), e) == 0 && at + e.size() <= bytes.size(); };
    size_t at = offset;
    uint32_t col = 0;
    while (at - offset < length && col < length && at < bytes.size()) {
        if (endAt(at)) {
            out.recordBytes = uint32_t(at - offset + e.size());
            return out;
        }
        const char c = bytes[at];
        if (c == 0x1A && ctrlZEnds) break;
        ++at;
        if (c != '\t') {
            out.record += c;
            ++col;
        } else if (tab == -100) {
            out.record += c;
            ++col;
        } else if (tab != 0) {
            const uint32_t width = tab > 0 ? uint32_t(tab) - col % uint32_t(tab) : uint32_t(-tab);
            for (uint32_t i = 0; i < width && col < length; ++i, ++col) out.record += ' ';
        }
    }
    // A line that did not end at E is skipped up to its end: the rest of an
    // over-long line, or the Ctrl-Z that stopped the copy.
    {
        while (at < bytes.size()) {
            if (bytes[at] == 0x1A && ctrlZEnds) {
                ++at;
                break;
            }
            if (endAt(at)) {
                at += e.size();
                break;
            }
            ++at;
        }
    }
    out.recordBytes = uint32_t(at - offset);
    return out;
}

// Text made mostly of the bytes that the scanner decides on: E's bytes, TAB,
// Ctrl-Z, and lines on both sides of the record length.
std::string MixedText(uint32_t seed, const std::string& e, uint32_t length) {
    uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    const std::string alphabet = std::string("ab\t\x1A") + e;
    std::string text;
    for (int line = 0; line < 40; ++line) {
        const uint32_t size = next(3 * length + 4);
        for (uint32_t i = 0; i < size; ++i) text += next(4) == 0 ? alphabet[next(uint32_t(alphabet.size()))] : 'x';
        if (next(6) != 0) text += e;
    }
    return text;
}

// Every line of varied texts, read one after the other as NEXT does, gives
// the record and recordBytes that the rules give, whatever path the scanner
// takes inside (runs, the special bytes, the skip across windows).
TEST(LineScanner, AgreesWithTheRulesOnMixedText) {
    struct Config {
        std::string e;
        int32_t tab;
        bool ctrlZIsData;
        uint32_t bufferSize;  // 0: the default
    };
    const Config configs[] = {
        {"\r\n", 8, false, 0}, {"\r\n", 4, true, 16}, {"\n", 0, false, 16}, {"\n", -100, true, 0},
        {"<>|", -3, false, 16}, {"<>|", 8, true, 32}, {"\x1A", 8, false, 0}, {"\t\n", 3, false, 16},
    };
    for (const Config& config : configs) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const std::string text = MixedText(seed, config.e, 10);
            for (bool buffered : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "E of " << config.e.size() << " bytes, tab " << config.tab
                                                  << ", seed " << seed << (buffered ? ", buffered" : ", unbuffered"));
                TempDir dir;
                TextFile t(dir, text, TextFileOptions{.buffered = buffered, .bufferSize = config.bufferSize});
                t.file.tabSize = config.tab;
                t.SetEndOfRecord(config.e);
                SetFlag(t.file, kCtrlZIsData, config.ctrlZIsData);
                uint32_t offset = 0;
                int lines = 0;
                while (offset < text.size()) {
                    const Expected expected =
                        ReferenceLine(text, offset, 10, config.e, config.tab, !config.ctrlZIsData);
                    const ErrorCode read = ReadAt(t, offset);
                    if (text[offset] == 0x1A && !config.ctrlZIsData) {
                        ASSERT_EQ(read, kErrNoRecord) << "at " << offset;
                        ++offset;  // a reader would stop here; the test reads on behind it
                        continue;
                    }
                    ASSERT_EQ(read, kOk) << "at " << offset;
                    ASSERT_EQ(t.Record(), Padded(expected.record, 10)) << "at " << offset;
                    ASSERT_EQ(+t.file.recordBytes, expected.recordBytes) << "at " << offset;
                    offset += t.file.recordBytes;
                    ++lines;
                }
                EXPECT_GE(lines, 20);  // the text really is many lines
            }
        }
    }
}

// Tabs at stops that are powers of two and stops that are not, on records
// long enough for the blanks to go in whole words, with lines whose ends and
// tabs fall on either side of a small window's edge: the rules' record and
// length every time, and nothing stored past the record.
TEST(LineScanner, TabsAtEveryStopWidthMatchTheRules) {
    constexpr uint32_t kLength = 40;
    const int32_t tabs[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, -1, -7, -16, -17};
    for (const int32_t tab : tabs) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            for (const uint32_t bufferSize : {0u, 48u, 64u}) {
                // Tabs in every fourth byte or so, in lines shorter and longer than the record.
                std::string text = MixedText(seed, "\r\n", kLength);
                for (size_t i = 0; i < text.size(); i += 3 + (i * 7) % 5) if (text[i] == 'x') text[i] = '\t';
                for (bool buffered : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "tab " << tab << ", seed " << seed << ", buffer "
                                                      << bufferSize << (buffered ? ", buffered" : ", unbuffered"));
                    TempDir dir;
                    TextFile t(dir, text,
                               TextFileOptions{.buffered = buffered, .recordLength = kLength, .bufferSize = bufferSize});
                    t.file.tabSize = tab;
                    uint32_t offset = 0;
                    int lines = 0;
                    while (offset < text.size()) {
                        if (text[offset] == 0x1A) {
                            ASSERT_EQ(ReadAt(t, offset), kErrNoRecord) << "at " << offset;
                            ++offset;
                            continue;
                        }
                        const Expected expected = ReferenceLine(text, offset, kLength, "\r\n", tab, true);
                        ASSERT_EQ(ReadAt(t, offset), kOk) << "at " << offset;
                        ASSERT_EQ(t.Record(), Padded(expected.record, kLength)) << "at " << offset;
                        ASSERT_EQ(+t.file.recordBytes, expected.recordBytes) << "at " << offset;
                        ASSERT_TRUE(t.GuardIntact()) << "at " << offset;
                        offset += t.file.recordBytes;
                        ++lines;
                    }
                    EXPECT_GE(lines, 20);
                }
            }
        }
    }
}

// Plain lines of every length around the record's, each with at most one
// byte the scanner decides on (E's first byte alone, a TAB, a Ctrl-Z, E
// itself) at every place from the start to behind the record's end: the
// one-pass read of a plain line, the blocks at the record's end and the
// hand-over to the general scan all give the rules' record and length, and
// store nothing past the record.
TEST(LineScanner, PlainLinesAroundTheRecordLengthMatchTheRules) {
    struct Config {
        std::string e;
        int32_t tab;
        bool ctrlZIsData;
    };
    const Config configs[] = {{"\r\n", 8, false}, {"\n", 4, true}, {"\r\n", 16, true}, {"\n", 3, false}};
    const char specials[] = {'\r', '\n', '\t', 0x1A};
    for (const uint32_t length : {1u, 15u, 16u, 17u, 31u, 33u, 80u}) {
        for (const Config& config : configs) {
            std::string text;
            for (uint32_t size = 0; size <= length + 18; ++size) {
                for (uint32_t place = 0; place <= size; ++place) {
                    std::string line(size, 'x');
                    if (place < size) line[place] = specials[(size + place) % 4];
                    text += line + config.e;
                }
            }
            for (const uint32_t bufferSize : {0u, 4096u}) {
                SCOPED_TRACE(::testing::Message() << "record " << length << ", E of " << config.e.size()
                                                  << " bytes, tab " << config.tab << ", buffer " << bufferSize);
                TempDir dir;
                TextFile t(dir, text,
                           TextFileOptions{.buffered = true, .recordLength = length, .bufferSize = bufferSize});
                t.file.tabSize = config.tab;
                t.SetEndOfRecord(config.e);
                SetFlag(t.file, kCtrlZIsData, config.ctrlZIsData);
                uint32_t offset = 0;
                while (offset < text.size()) {
                    if (text[offset] == 0x1A && !config.ctrlZIsData) {
                        ASSERT_EQ(ReadAt(t, offset), kErrNoRecord) << "at " << offset;
                        ++offset;
                        continue;
                    }
                    const Expected expected =
                        ReferenceLine(text, offset, length, config.e, config.tab, !config.ctrlZIsData);
                    ASSERT_EQ(ReadAt(t, offset), kOk) << "at " << offset;
                    ASSERT_EQ(t.Record(), Padded(expected.record, length)) << "at " << offset;
                    ASSERT_EQ(+t.file.recordBytes, expected.recordBytes) << "at " << offset;
                    ASSERT_TRUE(t.GuardIntact()) << "at " << offset;
                    offset += t.file.recordBytes;
                }
            }
        }
    }
}

// The scanner keeps what it derives from the TAB value, the Ctrl-Z rule and
// the end of record between lines; a rule changed between two reads of the
// same line is followed by the second.
TEST(LineScanner, RulesChangedBetweenReadsOfAnOpenFileAreFollowed) {
    struct Step {
        const char* what;
        int32_t tab;
        bool ctrlZIsData;
        const char* endOfRecord;  // null: unchanged
        std::string record;
        uint32_t recordBytes;
    };
    const std::string bytes = "a\tb\x1A" "c|d\r\n";
    const Step steps[] = {
        {"tab 8", 8, false, nullptr, "a       b", 4},
        {"tab 4", 4, false, nullptr, "a   b", 4},
        {"tab 0", 0, false, nullptr, "ab", 4},
        {"Ctrl-Z as data", 0, true, nullptr, "ab\x1A" "c|d", 9},
        {"end of record |", 2, true, "|", "a b\x1A" "c", 6},
        {"tab 8 again", 8, true, "|", "a       b\x1A" "c", 6},
        {"Ctrl-Z ends again", 8, false, "\r\n", "a       b", 4},
    };
    for (bool buffered : {false, true}) {
        TempDir dir;
        TextFile t(dir, bytes, TextFileOptions{.buffered = buffered, .recordLength = 16});
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (buffered ? " (buffered)" : " (unbuffered)"));
            t.file.tabSize = step.tab;
            SetFlag(t.file, kCtrlZIsData, step.ctrlZIsData);
            if (step.endOfRecord != nullptr) t.SetEndOfRecord(step.endOfRecord);
            ASSERT_EQ(ReadAt(t, 0), kOk);
            EXPECT_EQ(t.Record(), Padded(step.record, 16));
            EXPECT_EQ(+t.file.recordBytes, step.recordBytes);
        }
    }
}

TEST(LineScanner, UnbufferedSkipReadsOncePerBufferNotOncePerByte) {
    TempDir dir;
    TextFile t(dir, std::string(1000, 'a') + "\r\nnext\r\n", TextFileOptions{.buffered = false, .bufferSize = 32});
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(ReadAt(t, 0), kOk);
    EXPECT_EQ(+t.file.recordBytes, 1002u);
    // About one read per 31 skipped bytes (a whole buffer less a possible E).
    EXPECT_LE(qk7::PrimitiveCount(Primitive::kRead), 1000u / 31 + 3);
    ASSERT_EQ(ReadAt(t, 1002), kOk);
    EXPECT_EQ(t.Record(), Padded("next", 10));
}

TEST(LineScanner, BufferedLinesComeFromOneWindow) {
    TempDir dir;
    std::string lines;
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

// Reading on through a file many windows long, a window that the next line
// runs out of keeps its last bytes and reads on behind them: one host read
// per window and no seek after the first, and every record as written, to
// the end of the data.
TEST(LineScanner, SequentialWindowsReadOnWithoutSeekingBack) {
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += "line " + std::to_string(i) + std::string(i % 7, '.') + "\r\n";
    TextFile t(dir, lines, TextFileOptions{.buffered = true, .recordLength = 16, .bufferSize = 64});
    qk7::ResetPrimitiveCounts();
    uint32_t offset = 0;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(ReadAt(t, offset), kOk) << i;
        EXPECT_EQ(t.Trimmed(), "line " + std::to_string(i) + std::string(i % 7, '.')) << i;
        offset += t.file.recordBytes;
    }
    EXPECT_EQ(offset, lines.size());
    const uint32_t reads = qk7::PrimitiveCount(Primitive::kRead);
    EXPECT_GE(reads, lines.size() / 64);
    EXPECT_LE(reads, lines.size() / 40 + 2);  // each window brings about its size, not a line
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kSeek), 1u);
    EXPECT_EQ(ReadAt(t, offset), kErrNoRecord);
}

TEST(LineScanner, BufferTooSmallForRecordAndEndIsAnErrorNotSuccess) {
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        TempDir dir;
        // A buffer of exactly the record length cannot hold L + e.
        TextFile t(dir, "abc\r\n", TextFileOptions{.buffered = buffered, .bufferSize = 10});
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
    for (const Case c : {Case{"line window", 1}, Case{"skip window", 2}}) {
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (buffered ? " (buffered)" : " (unbuffered)"));
            TempDir dir;
            TextFile t(dir, std::string(40, 'a') + "\r\n", TextFileOptions{.buffered = buffered, .bufferSize = 16});
            qk7::InjectFault(Primitive::kRead, c.failingRead, qk7::FaultKind::kError, kErrDeviceIo);
            EXPECT_EQ(ReadAt(t, 0), kErrDeviceIo);
            EXPECT_EQ(t.Record(), Padded("", 10));  // nothing of the last record or of a part read
            qk7::ClearFaults();
        }
    }
}

// The one-pass search against a byte loop, for every length up to past three
// 16-byte steps and every position of each byte looked for; a match just
// behind the n bytes must not be seen.
TEST(LineScanner, FirstOfThreeFindsTheFirstOfItsBytesAnywhere) {
    const char looked[] = {'\r', '\t', '\x1A'};
    for (uint32_t n = 0; n <= 50; ++n) {
        for (char target : looked) {
            for (uint32_t at = 0; at <= n; ++at) {
                std::string bytes(64, 'x');
                if (at < n) bytes[at] = target;
                bytes[n] = '\r';  // behind the search
                if (at + 3 < n) bytes[at + 3] = '\t';  // a later match does not win
                SCOPED_TRACE("n " + std::to_string(n) + " at " + std::to_string(at));
                EXPECT_EQ(FirstOfThree(bytes.data(), n, '\r', '\t', '\x1A'), at);
            }
        }
    }
}

}  // namespace
