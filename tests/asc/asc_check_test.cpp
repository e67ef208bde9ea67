// asc check through the built tool: each kind of finding with its line, the
// exit status, the text and the JSON form.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// One fixture holds one of each finding; its report is kept beside it.
TEST(Check, ReportsEachFindingOfTheFixtureWithItsLine) {
    TempDir dir;
    WriteFile(dir.File("all.txt"), ReadFile(Fixture("check_all.txt")));
    // The text and JSON runs take the same options, so both kept reports describe the same
    // findings. Findings alone give status 1 and leave standard error empty.
    AscResult text = RunAsc(dir.path(), "check --reclen 16 --oem all.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, ReadFile(Fixture("check_all.out")));
    AscResult json = RunAsc(dir.path(), "check --reclen 16 --oem --json all.txt");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, ReadFile(Fixture("check_all.json")));
}

struct CheckCase {
    const char* name;
    const char* arguments;
    // A std::string, since some cases contain zero bytes and must give their length: NulByte
    // passes 10, where a plain C string would stop after the 6 bytes before the zero.
    std::string content;
    // Empty means a clean file, for which exit status 0 is expected.
    std::vector<std::pair<int, std::string>> findings;  // (line, kind) in order
};

const CheckCase kCheckCases[] = {
    {"Clean", "", "one\r\ntwo\r\n", {}},
    {"CleanLf", "", "one\ntwo\n", {}},
    {"Empty", "", "", {}},
    {"LongLine", "--reclen 4", "abcd\r\nabcde\r\n", {{2, "long-line"}}},
    {"LongByTabs", "--reclen 4", "ab\tc\r\n", {{1, "long-line"}, {1, "tab"}}},
    {"LoneCrInCrLf", "", "x\r\na\rb\r\n", {{2, "lone-cr"}}},
    // Lines end at CR LF or LF: a line that ends otherwise than the first
    // is of mixed line ends; an LF is never lone unless --eol says CR LF.
    {"LfInCrLf", "", "a\r\nb\nc\r\n", {{2, "mixed-line-end"}}},
    {"LoneLfInNamedCrLf", "--eol crlf", "a\r\nb\nc\r\n", {{2, "lone-lf"}}},
    {"CrLfInLf", "", "a\nb\r\nc\n", {{2, "mixed-line-end"}}},
    {"ManyMixed", "", "a\nb\r\nc\r\nd\ne\r\n", {{2, "mixed-line-end"}, {3, "mixed-line-end"}, {5, "mixed-line-end"}}},
    // A lone CR first, but LF line ends later: the CR is data.
    {"LoneCrThenCrLf", "", "a\rb\r\nc\r", {{1, "lone-cr"}, {2, "lone-cr"}, {2, "no-end-of-record"}}},
    {"CrLfInNamedCr", "--eol cr", "a\rb\r\nc\r", {{3, "mixed-line-end"}}},
    {"OnlyLoneCrs", "", "a\rb\r", {}},
    {"Tab", "", "\tx\r\n", {{1, "tab"}}},
    {"TrailingBlanks", "", "x \r\n  \r\n", {{1, "trailing-blank"}, {2, "trailing-blank"}}},
    {"CtrlZInside", "", "a\x1a" "b\r\nc\r\n", {{1, "ctrl-z"}}},
    {"CtrlZHidesLines", "", "a\r\n\x1aHIDDEN\r\n", {{2, "ctrl-z"}}},
    {"CtrlZAtTheEnd", "", "a\r\n\x1a", {}},
    {"NoEndOfRecord", "", "a\r\nb", {{2, "no-end-of-record"}}},
    {"OemByte", "--oem", "\xb3\r\n", {{1, "unconvertible"}}},
    {"AnsiToOemByte", "--to-oem", "ok\r\n\x80\r\n", {{2, "unconvertible"}}},
    {"NulByte", "", std::string("ok\r\nab\0c\r\n", 10), {{2, "nul-byte"}}},
    {"Utf8Mark", "", "\xEF\xBB\xBFok\r\n", {{1, "byte-order-mark"}}},
    {"Utf16ByMark", "", std::string("\xFF\xFEo\0k\0", 6), {{1, "utf-16"}, {1, "nul-byte"}, {1, "no-end-of-record"}}},
    {"Utf16BigEndianByItsNuls", "", std::string("\0o\0n\0e\0 \0t\0w\0o\0!", 16),
     {{1, "utf-16"}, {1, "nul-byte"}, {1, "no-end-of-record"}}},
    {"EolNamed", "--eol lf", "a\r\n", {{1, "mixed-line-end"}}},
};

class CheckFinds : public testing::TestWithParam<CheckCase> {};

// Runs the JSON form, so that lines and kinds are compared as values and the wording of the text
// report does not matter here.
TEST_P(CheckFinds, TheKindAndLineOfEachFinding) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), GetParam().content);
    AscResult result = RunAsc(dir.path(), std::string("check --json ") + GetParam().arguments + " t.txt");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, GetParam().findings.empty() ? 0 : 1);
    // Output that is not JSON makes parse throw, which fails the case.
    nlohmann::json report = nlohmann::json::parse(result.out);
    std::vector<std::pair<int, std::string>> found;
    for (const auto& finding : report["findings"]) found.emplace_back(finding["line"], finding["kind"]);
    // Compares whole lists, so an extra, missing or reordered finding fails too.
    EXPECT_EQ(found, GetParam().findings);
    for (const auto& [line, kind] : GetParam().findings) EXPECT_GE(report["counts"][kind].get<int>(), 1) << kind;
}

// The name field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckFinds, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(Check, CleanFileSaysSoAndExitsZero) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), "one\ntwo\n");
    AscResult result = RunAsc(dir.path(), "check t.txt");
    EXPECT_EQ(result.status, 0);
    // No options are given: lf is found from the content, and 1024 is the record length used
    // without --reclen.
    EXPECT_EQ(result.out, "t.txt: 2 line(s), end of record lf, record 1024: nothing found\n");
}

TEST(Check, NamesTenLinesOfAKindThenCountsTheRest) {
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 13; ++i) lines += "\tx\n";
    WriteFile(dir.File("t.txt"), lines);
    AscResult result = RunAsc(dir.path(), "check t.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("t.txt:10: tab: at column 1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("t.txt:11:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("t.txt: ... 3 more line(s) with: tab\n"), std::string::npos) << result.out;
    // The summary counts all 13, not just the ten named.
    EXPECT_NE(result.out.find(": 13 tab\n"), std::string::npos) << result.out;
}

TEST(Check, ReadsAPipeAndTellsTroubleApartFromFindings) {
    TempDir dir;
    // The doubled backslash leaves \n for the shell's printf to turn into a line feed. The
    // pipeline's status is that of asc, its last command.
    AscResult piped = RunShell(dir.path(), "printf 'a \\n' | asc check -");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "-:1: trailing blanks: 1 blank(s)\n-: 1 line(s), end of record lf, record 1024: 1 trailing-blank\n");
    AscResult missing = RunAsc(dir.path(), "check missing.txt");
    // Status 2 means the file could not be checked, against 1 for findings, and standard output
    // stays empty so that no report seems to exist.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "asc: missing.txt: OPEN: 2 File not found (No such file or directory)\n");
}

}  // namespace
