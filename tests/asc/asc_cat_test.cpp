// asc cat through the built tool: line ends found in the file, standard input
// and other files without a known size, ranges, cut lines and code pages.
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

struct CatCase {
    const char* name;
    const char* arguments;
    const char* content;  // of t.txt
    const char* expected;
    const char* err;
};

const char kTabbed[] = "a\tb\r\nline2   \r\nx";

const CatCase kCatCases[] = {
    {"Tabs", "cat t.txt", kTabbed, "a       b\nline2\nx\n", ""},
    {"Raw", "cat --raw --reclen 10 t.txt", kTabbed, "a       b \nline2     \nx         \n", ""},
    {"Pointers", "cat --pointers t.txt", kTabbed, "1\ta       b\n6\tline2\n16\tx\n", ""},
    {"TabSetting", "cat --driver /TAB=2 t.txt", kTabbed, "a b\nline2\nx\n", ""},
    {"BlanksAndTabsAtTheEnd", "cat --driver /TAB=4 t.txt", "a\t \t  \r\nlonger line\r\n\t\r\nb c\r\n",
     "a\nlonger line\n\nb c\n", ""},
    // Each line's POINTER, also behind a cut line and an empty one.
    {"PointersPastCutAndEmptyLines", "cat --reclen 4 --pointers t.txt", "abcdefgh\r\n\r\nxy\r\n",
     "1\tabcd\n11\t\n13\txy\n", "asc: t.txt: warning: 1 line(s) longer than the record of 4 bytes were cut\n"},
    {"SharedMode", "cat --mode 0x42 t.txt", kTabbed, "a       b\nline2\nx\n", ""},
    {"DriverStringEol", "cat --driver /ENDOFRECORD=1,10 t.txt", "one\ntwo\n\nthree\n", "one\ntwo\n\nthree\n", ""},
    {"Oem", "cat --oem t.txt", "gr\x81\xE1\r\n", "gr\xFC\xDF\n", ""},
    {"Empty", "cat t.txt", "", "", ""},
    // Blanks inside lines and at 16-byte steps from the record's end stay;
    // only the trailing ones go.
    {"InnerBlanksStay", "cat --reclen 33 t.txt",
     "x               y                    \r\n0123456789abcdef0123456789abcdef\r\na                               b\r\n",
     "x               y\n0123456789abcdef0123456789abcdef\na                               b\n",
     "asc: t.txt: warning: 1 line(s) longer than the record of 33 bytes were cut\n"},
    // Blanks inside lines and at 64-byte steps from the record's end stay too.
    {"InnerBlanksStayInLongRecords", "cat --reclen 200 t.txt",
     "a"
     "                                                                                                    "
     "b\r\n"
     "                                                                      "
     "c  \r\n",
     "a"
     "                                                                                                    "
     "b\n"
     "                                                                      "
     "c\n",
     ""},
    // The end of record is found at the start of the file.
    {"FoundLf", "cat t.txt", "one\ntwo\n\nthree\n", "one\ntwo\n\nthree\n", ""},
    {"FoundCr", "cat t.txt", "one\rtwo\r\rthree", "one\ntwo\n\nthree\n", ""},
    {"FoundCrLf", "cat t.txt", "one\r\ntwo\r\n", "one\ntwo\n", ""},
    {"OneLineNoEnd", "cat t.txt", "only", "only\n", ""},
    // Lines end at CR LF or LF, in any mix (check tells the mix); a CR
    // elsewhere is data, and only a file without any LF ends lines at CR.
    {"MixedStartsLf", "cat t.txt", "a\nb\r\nc\n", "a\nb\nc\n", ""},
    {"MixedStartsCrLf", "cat t.txt", "a\r\nb\nc\r\n", "a\nb\nc\n", ""},
    {"LoneCrBeforeLfLines", "cat t.txt", "a\rb\nc\r\n", "a\rb\nc\n", ""},
    {"OnlyLoneCrs", "cat t.txt", "a\rb\r", "a\nb\n", ""},
    {"CrLfRawShowsABlankForTheCr", "cat --raw --reclen 4 t.txt", "ab\r\nc\n", "ab  \nc   \n", ""},
    // Named end of record wins over the file and the driver string.
    {"EolNamed", "cat --eol lf t.txt", "a\r\nb\r\n", "a\r\nb\r\n", ""},
    {"EolOverDriverString", "cat --eol cr --driver /ENDOFRECORD=1,10 t.txt", "a\rb\n", "a\nb\n\n", ""},
    // The driver's record: what is cut is said once, with the count.
    {"CutWarned", "cat --reclen 4 t.txt", "0123456789\r\nab\r\nABCDEFG\r\n", "0123\nab\nABCD\n",
     "asc: t.txt: warning: 2 line(s) longer than the record of 4 bytes were cut\n"},
    {"CutQuietly", "cat -q --reclen 4 t.txt", "0123456789\r\n", "0123\n", ""},
    {"CutByTabs", "cat --reclen 4 t.txt", "\tx\r\nab\r\n", "\nab\n",
     "asc: t.txt: warning: 1 line(s) longer than the record of 4 bytes were cut\n"},
    {"ExactlyTheRecord", "cat --reclen 4 t.txt", "abcd\r\n\tab\r\n", "abcd\n\n",
     "asc: t.txt: warning: 1 line(s) longer than the record of 4 bytes were cut\n"},
    {"TabsKeptFitTheRecord", "cat --reclen 4 --driver /TAB=-100 t.txt", "\tabc\r\n", "\tabc\n", ""},
    {"TabsDroppedFitTheRecord", "cat --reclen 4 --driver /TAB=0 t.txt", "\ta\tb\r\n", "ab\n", ""},
    // A dropped tab still takes room in the record as the driver scans.
    {"TabsDroppedStillTakeRoom", "cat --reclen 4 --driver /TAB=0 t.txt", "\ta\tbcd\r\n", "ab\n",
     "asc: t.txt: warning: 1 line(s) longer than the record of 4 bytes were cut\n"},
    // A Ctrl-Z at the start of a line ends the data: what it hides is said.
    {"CtrlZHidesTheRest", "cat t.txt", "a\r\n\x1aHIDDEN\r\n", "a\n",
     "asc: t.txt: warning: a Ctrl-Z ends the data; 8 byte(s) behind it were not read\n"},
    {"ClosingCtrlZ", "cat t.txt", "a\r\n\x1a", "a\n", ""},
    {"CtrlZAsData", "cat --driver /CTRLZISEOF=OFF t.txt", "a\r\n\x1a" "B\r\n", "a\n\x1a" "B\n", ""},
    // Ranges: from a pointer, a number of records.
    {"FromPointer", "cat --from 6 t.txt", kTabbed, "line2\nx\n", ""},
    {"FromPointerCount", "cat --from 6 --count 1 --pointers t.txt", kTabbed, "6\tline2\n", ""},
    {"CountZero", "cat --count 0 t.txt", kTabbed, "", ""},
    // A byte that the ANSI code page lacks becomes '?', and is counted.
    {"Unconvertible", "cat --oem t.txt", "a\xB3z\r\n", "a?z\n",
     "asc: t.txt: warning: 1 byte(s) that the code pages cannot convert became '?'\n"},
};

class Cat : public testing::TestWithParam<CatCase> {};

TEST_P(Cat, WritesEachRecordAsALine) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), GetParam().content);
    AscResult result = RunAsc(dir.path(), GetParam().arguments);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cat, testing::ValuesIn(kCatCases),
                         [](const testing::TestParamInfo<CatCase>& info) { return std::string(info.param.name); });

TEST(Cat, ReadsTheLinesOfARealUnixFile) {
    // A Unix text file of many lines (this test's own source) reads as its
    // lines, not as one long cut line.
    TempDir dir;
    const std::string source = ReadFile(QK_SOURCE_DIR "/tests/asc/asc_cat_test.cpp");
    AscResult result = RunAsc(dir.path(), "cat --raw --reclen 200 --driver /TAB=-100 '" QK_SOURCE_DIR "/tests/asc/asc_cat_test.cpp' | sed 's/ *$//'");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    AscResult expected = RunShell(dir.path(), "sed 's/ *$//' '" QK_SOURCE_DIR "/tests/asc/asc_cat_test.cpp'");
    EXPECT_EQ(result.out, expected.out);
    EXPECT_GT(std::count(result.out.begin(), result.out.end(), '\n'), 50);
}

// Standard input, pipes, FIFOs and files whose size the system does not tell
// are read whole.
// The first line end decides, however far into the file it lies.
TEST(Cat, FindsTheLineEndBehindALongFirstLine) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), std::string(100000, 'x') + "\nsecond\n");
    AscResult result = RunAsc(dir.path(), "cat -q --reclen 3 t.txt");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "xxx\nsec\n");
}

TEST(Cat, ReadsWhatHasNoSize) {
    struct Case {
        const char* commandLine;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"asc cat -", "one\ntwo\n", "one\ntwo\n"},                          // redirected from a file
        {"printf 'one\\r\\ntwo' | asc cat -", "", "one\ntwo\n"},             // a pipe
        {"printf 'a\\rb\\r' | asc cat --pointers -", "", "1\ta\n3\tb\n"},    // a pipe, CR line ends
        {"printf '' | asc cat -", "", ""},                                   // an empty pipe
        {"mkfifo f && (printf 'x\\ny\\n' > f &) && asc cat f", "", "x\ny\n"},  // a FIFO
    };
    for (const Case& c : cases) {
        TempDir dir;
        AscResult result = RunShell(dir.path(), c.commandLine, c.input);
        EXPECT_EQ(result.err, "") << c.commandLine;
        EXPECT_EQ(result.status, 0) << c.commandLine;
        EXPECT_EQ(result.out, c.expected) << c.commandLine;
    }
}

TEST(Cat, ReadsAProcFileWhole) {
    TempDir dir;
    // /proc/cpuinfo tells no size, and its number of lines stays (mountinfo
    // would change with every mount other tests make meanwhile).
    AscResult result = RunShell(dir.path(), "asc cat /proc/cpuinfo | wc -l; wc -l < /proc/cpuinfo");
    EXPECT_EQ(result.status, 0);
    const size_t newline = result.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_GT(std::stoi(result.out.substr(0, newline)), 0);
    EXPECT_EQ(result.out.substr(0, newline + 1), result.out.substr(newline + 1)) << result.out;
}

TEST(Cat, StrictRefusesAnUnconvertibleByte) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), "fine\r\na\xB3z\r\nnever shown\r\n");
    AscResult result = RunAsc(dir.path(), "cat --oem --strict t.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "fine\n");
    EXPECT_EQ(result.err, "asc: t.txt: record 2 holds a byte that the code pages cannot convert\n");
}

}  // namespace
