// Mixed line ends through the built asc: a file's lines end at CR LF or LF
// in any mix, a CR elsewhere is data, and only a file without LF whose line
// ends are lone CRs is an old Mac file. Each case has the bytes a copy to LF
// and to CR LF must give, written out, and the dos2unix tool that gives the
// same bytes; the test runs that tool too where it can.
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

struct LineEndCase {
    const char* name;
    std::string input;
    std::string toLf;
    std::string toCrLf;
    const char* lfTool;    // reads standard input, writes standard output
    const char* crLfTool;  // "" where asc differs on purpose (see the case)
};

const LineEndCase kCases[] = {
    {"CrLfThenLf", "l1\r\nl2\r\nl3\n", "l1\nl2\nl3\n", "l1\r\nl2\r\nl3\r\n", "dos2unix", "unix2dos"},
    {"LfThenCrLf", "l1\nl2\r\nl3\r\n", "l1\nl2\nl3\n", "l1\r\nl2\r\nl3\r\n", "dos2unix", "unix2dos"},
    {"Alternating", "a\r\nb\nc\r\nd\n", "a\nb\nc\nd\n", "a\r\nb\r\nc\r\nd\r\n", "dos2unix", "unix2dos"},
    {"EmptyLines", "\r\n\n\r\n\n", "\n\n\n\n", "\r\n\r\n\r\n\r\n", "dos2unix", "unix2dos"},
    {"LoneCrInsideStays", "a\rb\nc\r\n", "a\rb\nc\n", "a\rb\r\nc\r\n", "dos2unix", "unix2dos"},
    {"LoneCrFirstThenLf", "x\ry\r\nz\n", "x\ry\nz\n", "x\ry\r\nz\r\n", "dos2unix", "unix2dos"},
    {"LoneCrAtTheEndStays", "a\r\nb\r", "a\nb\r", "a\r\nb\r", "dos2unix", "unix2dos"},
    {"UnendedLastLine", "a\r\nb\nlast", "a\nb\nlast", "a\r\nb\r\nlast", "dos2unix", "unix2dos"},
    {"TabsAndBlanksStay", "a\t \r\nb  \n\t\n", "a\t \nb  \n\t\n", "a\t \r\nb  \r\n\t\r\n", "dos2unix", "unix2dos"},
    {"NoLineEnd", "one line", "one line", "one line", "dos2unix", "unix2dos"},
    // No LF anywhere: an old Mac file, whose lines end at CR.
    {"OnlyLoneCrs", "a\rb\r", "a\nb\n", "a\r\nb\r\n", "mac2unix", "mac2unix | unix2dos"},
    {"OnlyLoneCrsUnended", "a\rb", "a\nb", "a\r\nb", "mac2unix", "mac2unix | unix2dos"},
    // A Ctrl-Z is data (dos2unix calls it binary and wants -f).
    {"ClosingCtrlZStays", "a\r\n\x1a", "a\n\x1a", "a\r\n\x1a", "dos2unix -f", "unix2dos -f"},
    // A lone CR before a CR LF: the line is "a\r" and keeps it; unix2dos
    // 7.4 writes a third CR there, a byte that no line end accounts for.
    {"LoneCrBeforeCrLf", "a\r\r\nb\n", "a\r\nb\n", "a\r\r\nb\r\n", "dos2unix", ""},
};

class LineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, CopyGivesTheBytesWrittenOut) {
    const LineEndCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in.txt"), c.input);
    for (const char* exact : {"", " --exact"}) {
        AscResult lf = RunAsc(dir.path(), std::string("copy -q") + exact + " --to-eol lf in.txt lf.txt");
        EXPECT_EQ(lf.status, 0) << lf.err;
        EXPECT_EQ(ReadFile(dir.File("lf.txt")), c.toLf) << exact;
        AscResult crlf = RunAsc(dir.path(), std::string("copy -q") + exact + " in.txt crlf.txt");
        EXPECT_EQ(crlf.status, 0) << crlf.err;
        EXPECT_EQ(ReadFile(dir.File("crlf.txt")), c.toCrLf) << exact;
    }
}

#if !defined(_WIN32)
// The tools installed by scripts/setup.sh (Debian's dos2unix package) give
// the bytes of the table.
TEST_P(LineEnds, TheToolsGiveTheSameBytes) {
    const LineEndCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in.txt"), c.input);
    ASSERT_EQ(RunShell(dir.path(), "command -v dos2unix unix2dos mac2unix").status, 0)
        << "dos2unix is missing: scripts/setup.sh installs it";
    AscResult lf = RunShell(dir.path(), "(" + std::string(c.lfTool) + ") < in.txt > lf.txt");
    ASSERT_EQ(lf.status, 0) << lf.err;
    EXPECT_EQ(ReadFile(dir.File("lf.txt")), c.toLf);
    if (*c.crLfTool == '\0') return;
    AscResult crlf = RunShell(dir.path(), "(" + std::string(c.crLfTool) + ") < in.txt > crlf.txt");
    ASSERT_EQ(crlf.status, 0) << crlf.err;
    EXPECT_EQ(ReadFile(dir.File("crlf.txt")), c.toCrLf);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, LineEnds, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

// --eol names the one line end: any other is data.
TEST(LineEnds, ANamedLineEndIsTheOnlyOne) {
    struct Case {
        const char* arguments;
        const char* input;
        const char* copied;
    };
    const Case cases[] = {
        {"--eol lf --to-eol crlf", "a\r\nb\n", "a\r\r\nb\r\n"},    // the CR is data
        {"--eol crlf --to-eol cr", "a\r\nb\nc\r\n", "a\rb\nc\r"},  // the lone LF is data
        {"--eol cr --to-eol lf", "a\rb\r\n", "a\nb\n\n"},          // the LF is data, on the next line
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("in.txt"), c.input);
        AscResult result = RunAsc(dir.path(), std::string("copy -q ") + c.arguments + " in.txt out.txt");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(dir.File("out.txt")), c.copied) << c.arguments;
    }
}

// The same reading serves cat and check: lines end at either, check tells
// the mix with the count of each.
TEST(LineEnds, CatAndCheckReadTheMix) {
    TempDir dir;
    WriteFile(dir.File("in.txt"), "a\r\nb\nc\r\n");
    EXPECT_EQ(RunAsc(dir.path(), "cat in.txt").out, "a\nb\nc\n");
    AscResult check = RunAsc(dir.path(), "check in.txt");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out,
              "in.txt:2: another end of record than the file's: LF, the first line ends with CR LF\n"
              "in.txt: 3 line(s), end of record crlf (2 lines), lf (1 line), record 1024: 1 mixed-line-end\n");
}

}  // namespace
