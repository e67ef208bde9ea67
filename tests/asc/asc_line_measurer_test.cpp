// asc's measure of each line against the driver's own: a line found in the
// file alone must begin where the driver's POINTER says and take the bytes
// its BYTES says, whatever stops the search (ends, tabs, Ctrl-Z, NUL, lines
// at and around the record's length, the edge of asc's read window).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asc/file_steps.h"
#include "asc/host_file.h"
#include "asc/line_measurer.h"
#include "asc/operation_names.h"
#include "call/registration.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The end of record is told twice, to the driver in driverString and to the measurer in end, so
// both must describe the same bytes. In driverString a count comes first and then the byte values:
// 2,13,10 is the two bytes CR and LF.
struct MeasureCase {
    const char* name;
    std::string bytes;
    uint32_t recordLength;
    std::string driverString;
    LineEnd end;
    bool stopAtNul;
};

// Lines of every length from 0 to 3 * record, in turn, with end.
std::string Lengths(uint32_t record, const std::string& end) {
    std::string bytes;
    // With a record of 8 this makes 25 lines, of 0 to 24 bytes, so 7, 8, 9, 16 and 17 all occur.
    // The letter changes with the length, so a line taken from the wrong place shows in the bytes
    // and not only in the pointer.
    for (uint32_t length = 0; length <= 3 * record; ++length) bytes += std::string(length, 'a' + length % 26) + end;
    return bytes;
}

// Over 256 KiB of lines of 1 to 200 bytes, so that asc's window is read
// again inside lines of every kind.
std::string Long(const std::string& end) {
    std::string bytes;
    for (uint32_t k = 0; bytes.size() < 600 * 1024; ++k) {
        // 37 and 200 share no factor, so any 200 lines in a row have each length from 1 to 200
        // once: k = 0, 1, 2 give 1, 38, 75.
        std::string line(1 + (k * 37) % 200, 'x');
        if (k % 7 == 0) line[k % line.size()] = '\t';
        // A CR inside the text must not pass for a line end. When k divides by both 7 and 11 it
        // replaces the tab, since both use the same index; k = 0 gives a line that is a single CR.
        if (k % 11 == 0) line[k % line.size()] = '\r';
        bytes += line + end;
    }
    return bytes;
}

std::vector<MeasureCase> Cases() {
    // Literals are split after some hex escapes because C++ would read the letters that follow as
    // more hex digits. The text with NULs is given its length, as a string built from the bare
    // literal would end at the first NUL.
    return {
        {"CrLfReadAsEither", Lengths(8, "\r\n"), 8, "/ENDOFRECORD=1,10", LineEnd::kCrLfOrLf, false},
        {"Lf", Lengths(8, "\n"), 8, "/ENDOFRECORD=1,10", LineEnd::kLf, false},
        {"CrLfWhole", Lengths(8, "\r\n"), 8, "/ENDOFRECORD=2,13,10", LineEnd::kCrLf, false},
        {"LoneCrInCrLf", "ab\rcd\r\n\r\r\n\rx\r\nlast\r", 8, "/ENDOFRECORD=2,13,10", LineEnd::kCrLf, false},
        {"ThreeByteEnd", "ab\x01\x02x\x01\x02\x03" "cd\x01\x01\x02\x03\x01\x02\x03" "e", 6, "/ENDOFRECORD=3,1,2,3",
         LineEnd::kAuto, false},
        {"TabsExpanded", "a\tb\r\n\t\t\t\r\nabcdefg\tx\r\nab\r\n", 8, "/ENDOFRECORD=1,10/TAB=4", LineEnd::kCrLfOrLf, false},
        {"TabsDropped", "a\tb\r\n\t\t\t\t\t\t\t\t\tx\r\nab\r\n", 8, "/ENDOFRECORD=1,10/TAB=0", LineEnd::kCrLfOrLf, false},
        {"TabsKept", "a\tb\r\n\t\t\t\t\t\t\t\t\tx\r\nab\r\n", 8, "/ENDOFRECORD=1,10/TAB=-100", LineEnd::kCrLfOrLf, false},
        {"CtrlZEnds", "ab\r\ncd\x1a" "ef\r\n", 8, "/ENDOFRECORD=1,10", LineEnd::kCrLfOrLf, false},
        {"CtrlZData", "ab\r\ncd\x1a" "ef\r\n\x1a\r\nx\x1a", 8, "/ENDOFRECORD=1,10/CTRLZISEOF=OFF", LineEnd::kCrLfOrLf,
         false},
        {"Nul", std::string("ab\r\nc\0d\r\n\0\r\nef\r\n", 15), 8, "/ENDOFRECORD=1,10/CTRLZISEOF=OFF/TAB=-100",
         LineEnd::kCrLfOrLf, true},
        {"NoLastEnd", "ab\r\ncdefghijklmnop", 8, "/ENDOFRECORD=1,10", LineEnd::kCrLfOrLf, false},
        {"WindowEdges", Long("\r\n"), 64, "/ENDOFRECORD=1,10/TAB=4", LineEnd::kCrLfOrLf, false},
        {"WindowEdgesWholeRecord", Long("\r\n"), 1024, "/ENDOFRECORD=2,13,10/TAB=-100/CTRLZISEOF=OFF", LineEnd::kCrLf,
         true},
    };
}

class Measure : public testing::TestWithParam<MeasureCase> {};

// Driver and measurer walk the same file in step, one ReadNext and then one Measure for each line.
// A Measure left out or called twice would set every later comparison against the wrong line.
TEST_P(Measure, EachLineIsWhereTheDriverSaysAndTakesItsBytes) {
    const MeasureCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("in.txt");
    WriteFile(path, c.bytes);
    // The measurer reads through this descriptor, apart from the driver's own open of the file
    // below; the test opened it and closes it at the end.
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileSetup setup;
    setup.path = path;
    setup.recordLength = c.recordLength;
    setup.driverString = c.driverString;
    HostFile file(setup, &ASCII);
    ASSERT_TRUE(OpenFile(file, 0x20));
    ASSERT_EQ(file.Send(op::kSet), kOk);
    LineMeasurer measurer(file, fd, c.end);
    if (c.stopAtNul) measurer.StopAtNul();
    const int32_t tabSize = TabSize(file);
    uint64_t lines = 0;
    uint64_t cut = 0;
    for (;;) {
        const ErrorCode error = ReadNext(file);
        if (error == kErrNoRecord) break;
        ASSERT_EQ(error, kOk);
        MeasuredLine line;
        ASSERT_TRUE(measurer.Measure(&line));
        ++lines;
        const uint32_t pointer = file.Ask(op::kPointer);
        const uint32_t bytes = file.Ask(op::kBytes);
        ASSERT_EQ(line.pointer, pointer) << "line " << lines;
        ASSERT_EQ(line.bytes.size(), bytes) << "line " << lines;
        // POINTER counts from 1, hence the - 1: after "ab\r\n" the next line has pointer 5 and
        // starts at offset 4 of the bytes.
        ASSERT_EQ(line.bytes, std::string_view(c.bytes).substr(pointer - 1, bytes)) << "line " << lines;
        // Its shape is what the driver's bytes make of it.
        const LineShape shape = ShapeOf(line.bytes, measurer.endOfRecord(), measurer.ctrlZEnds(), measurer.eitherLineEnd());
        EXPECT_EQ(line.shape.text, shape.text) << "line " << lines;
        EXPECT_EQ(line.shape.end, shape.end) << "line " << lines;
        EXPECT_EQ(line.shape.ended, shape.ended) << "line " << lines;
        EXPECT_EQ(line.shape.ctrlZ, shape.ctrlZ) << "line " << lines;
        const uint64_t characters = ExpandedWidth(shape.text, tabSize);
        EXPECT_EQ(line.characters, characters) << "line " << lines;
        // A line is cut when either measure exceeds the record. Three tabs at TAB=4 are 3 bytes
        // but 12 characters, too wide for 8; nine tabs and an x are 10 bytes, too long however few
        // characters the tabs leave.
        EXPECT_EQ(line.cut, std::max<uint64_t>(characters, shape.text.size()) > c.recordLength) << "line " << lines;
        // The flag is a promise in one direction only: set, the line must hold no NUL; unset,
        // nothing is claimed.
        if (line.noNul) {
            EXPECT_EQ(line.bytes.find('\0'), std::string_view::npos) << "line " << lines;
        }
        // The driver blanks its record behind the characters of an uncut line.
        if (!line.cut && line.characters < file.recordLength()) {
            const std::string_view record(file.record(), file.recordLength());
            // The comparison adds 1 for a CR LF end, because a driver that ends records at LF
            // alone keeps the CR as data. With 7 characters in a record of 8 the search then
            // starts at 8, past the end, and finds nothing.
            EXPECT_EQ(record.find_first_not_of(' ', size_t(line.characters) + (line.shape.end == "\r\n")),
                      std::string_view::npos)
                << "line " << lines;
        }
        cut += line.cut;
    }
    // Without this a driver that answered no record at once would pass with nothing compared.
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(measurer.cutLines(), cut);
    EXPECT_TRUE(CloseFile(file));
    close(fd);
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Measure, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

}  // namespace
