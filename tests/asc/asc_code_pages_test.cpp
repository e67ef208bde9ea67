// asc and the host's code pages: the pages chosen by the environment, the
// runtime's profile or the options, and text in UTF-8 both ways.
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// The exit status of a usage error.
constexpr int kUsageStatus = 2;

const char kOemPages[] = "437, 850, 852, 855, 857, 860, 861, 863, 865, 866, 869";
const char kAnsiPages[] = "1250, 1251, 1252, 1253, 1254";
const std::string kLost1 = "warning: 1 byte(s) that the code pages cannot convert became '?'\n";
// A line longer than any record asc reads by default, read again whole: its
// first record is converted twice, its CP437 box line (lacking in CP1252)
// lost once.
const std::string kLongBoxLine = "\xB3" + std::string(1500, 'x');
const std::string kLongBoxFile = kLongBoxLine + "\r\n";

struct PageCase {
    const char* name;
    const char* arguments;
    const char* environment;  // NAME=VALUE ... before asc
    const char* content;      // of t.txt
    const char* profile;      // of p.ini, named by QK_PROFILE=p.ini in environment
    std::string expected;     // standard output
    std::string err;
    int status;
};

const PageCase kPageCases[] = {
    // CP850 0x9B is o-slash, CP1252 0xF8.
    {"OemPageFromTheEnvironment", "cat --oem t.txt", "QK_OEM_PAGE=850", "\x9B\r\n", "", "\xF8\n", "", 0},
    // CP866 0x80 is Cyrillic A, CP1251 0xC0.
    {"BothPagesFromTheEnvironment", "cat --oem t.txt", "QK_OEM_PAGE=cp866 QK_ANSI_PAGE=1251", "\x80\r\n", "",
     "\xC0\n", "", 0},
    // CP852 0xA5 is a-ogonek, CP1250 0xB9.
    {"PagesFromTheProfile", "cat --oem t.txt", "QK_PROFILE=p.ini", "\xA5\r\n",
     "[QK7RUNX]\nOemPage=852\nAnsiPage=1250\n", "\xB9\n", "", 0},
    {"EnvironmentBeforeProfile", "copy -q --to-oem t.txt -", "QK_PROFILE=p.ini QK_OEM_PAGE=850", "\xF8\r\n",
     "[QK7RUNX]\nOemPage=852\n", "\x9B\r\n", "", 0},

    // The options, over the host's setting.
    {"OemPageOption", "cat --oem --oem-page 850 t.txt", "", "\x9B\r\n", "", "\xF8\n", "", 0},
    {"OptionBeforeTheEnvironment", "cat --oem --oem-page 850 t.txt", "QK_OEM_PAGE=866", "\x9B\r\n", "", "\xF8\n",
     "", 0},
    {"BothPageOptions", "copy -q --from-oem --oem-page 866 --ansi-page 1251 t.txt -", "", "\x80\r\n", "",
     "\xC0\r\n", "", 0},
    // CP437 0xE0 is alpha, which CP1252 lacks; CP866 0xE0 is Cyrillic er, CP1251 0xF0.
    {"CheckWithThePagesChosen", "check --oem --oem-page 866 --ansi-page 1251 t.txt", "", "\xE0\r\n", "",
     "t.txt: 1 line(s), end of record crlf, record 1024: nothing found\n", "", 0},
    {"CheckWithTheDefaultPages", "check --oem t.txt", "", "\xE0\r\n", "",
     "t.txt:1: byte the code pages cannot convert: 0xE0 at column 1\n"
     "t.txt: 1 line(s), end of record crlf, record 1024: 1 unconvertible\n",
     "", 1},
    {"UnsupportedOemPageOption", "cat --oem-page 858 t.txt", "", "x\r\n", "", "",
     "asc: --oem-page: 858 is not a supported OEM code page (" + std::string(kOemPages) + ")\nasc: see asc cat --help\n",
     kUsageStatus},
    {"UnsupportedAnsiPageOption", "run --ansi-page 1257", "", "", "", "",
     "asc: --ansi-page: 1257 is not a supported ANSI code page (" + std::string(kAnsiPages) +
         ")\nasc: see asc run --help\n",
     kUsageStatus},
    {"UnsupportedSetting", "copy --from-oem t.txt out.txt", "QK_ANSI_PAGE=1257", "x\r\n", "", "",
     "asc: QK_ANSI_PAGE \"1257\" is not a supported ANSI code page (" + std::string(kAnsiPages) + ")\n",
     kUsageStatus},
    {"AnOptionStandsInForAnUnsupportedSetting", "cat --oem --ansi-page 1252 t.txt", "QK_ANSI_PAGE=1257",
     "\x81\r\n", "", "\xFC\n", "", 0},
    {"AnUnsupportedSettingMattersOnlyToConversions", "cat t.txt", "QK_OEM_PAGE=1", "x\r\n", "", "x\n", "", 0},

    // UTF-8 out: from the OEM page itself, so a box line the ANSI page lacks arrives.
    {"CatToUtf8FromOem", "cat --oem --to-utf8 t.txt", "", "gr\x81\xE1 \xC4\r\n\r\nend\r\n", "",
     "gr\u00FC\u00DF \u2500\n\nend\n", "", 0},
    // CP1251 0xC0 is Cyrillic A; 0x98 is undefined there for iconv (Windows
    // gives it the control character U+0098).
    {"CatToUtf8FromAnsi", "cat --to-utf8 --ansi-page 1251 t.txt", "", "\xC0\r\n", "", "\u0410\n", "", 0},
    {"CatToUtf8MarksAByteThePageLeavesUndefined", "cat --to-utf8 --ansi-page 1251 t.txt", "", "\xC0\x98\r\n", "",
     "\u0410?\n", "asc: t.txt: " + kLost1, 0},
    // A byte lost in a line read again whole is counted once.
    {"CopyCountsALossInALongLineOnce", "copy --allow-loss --from-oem t.txt -", "", kLongBoxFile.c_str(), "",
     "?" + kLongBoxLine.substr(1) + "\r\n", "asc: t.txt: " + kLost1, 0},
    {"CopyCountsALossInALineLongerThanItsReclenOnce", "copy --allow-loss --from-oem --reclen 4 t.txt -", "",
     "\xB3xxxxxx\r\n", "", "?xxxxxx\r\n", "asc: t.txt: " + kLost1, 0},
    {"CatCountsALossInALongLineOnce", "cat --oem t.txt", "", kLongBoxFile.c_str(), "",
     "?" + kLongBoxLine.substr(1) + "\n", "asc: t.txt: " + kLost1, 0},
    {"ExactCopyToUtf8", "copy -q --exact --from-oem --to-utf8 t.txt -", "", "\tgr\x81\xE1  \n", "",
     "\tgr\u00FC\u00DF  \r\n", "", 0},
    {"Utf8LinesLongerThanTheRecordFitTheTarget", "copy -q --exact --from-oem --to-utf8 --reclen 4 t.txt -", "",
     "\x81\x81\x81\x81\r\n\r\n", "", "\u00FC\u00FC\u00FC\u00FC\r\n\r\n", "", 0},
    {"CopyToUtf8ClipsAsACopyDoes", "copy -q --records --to-utf8 --to-eol lf t.txt -", "", "caf\xE9   \r\n\r\nx\r\n", "",
     "caf\u00E9\n\nx\n", "", 0},
    {"CopyToUtf8KeepsTheBlanks", "copy -q --to-utf8 --to-eol lf t.txt -", "", "caf\xE9   \r\n\r\nx\r\n", "",
     "caf\u00E9   \n\nx\n", "", 0},

    // UTF-8 in: a character the target page lacks, and broken UTF-8, become '?' and are counted.
    {"CopyFromUtf8ToOem", "copy --allow-loss --from-utf8 --to-oem t.txt -", "", "gr\u00FC\u00DF \u2500 \u20AC\n", "",
     "gr\x81\xE1 \xC4 ?\r\n", "asc: t.txt: " + kLost1, 0},
    {"CopyFromUtf8ToAnsi", "copy -q --from-utf8 --ansi-page 1250 t.txt -", "", "\u0141\u00F3d\u017A\n", "",
     "\xA3\xF3" "d\x9F\r\n", "", 0},
    {"BrokenUtf8IsMarked", "copy --allow-loss --from-utf8 t.txt -", "", "a\xC3z\n", "", "a?z\r\n", "asc: t.txt: " + kLost1, 0},
    {"BrokenUtf8IsALoss", "copy --from-utf8 t.txt -", "", "a\xC3z\n", "", "a?z\r\n",
     "asc: t.txt: 1 byte(s) that the code pages cannot convert became '?' (--allow-loss accepts this)\n", 1},
    {"StrictStopsAtALackingCharacter", "copy --strict --from-utf8 --to-oem t.txt out.txt", "", "ok\n\u20AC\n", "", "",
     "asc: t.txt: line 2 holds a byte that the code pages cannot convert\n", 1},
    {"Utf8BothWaysIsNoCopy", "copy --from-utf8 --to-utf8 t.txt out.txt", "", "x\n", "", "",
     "asc: --to-utf8 excludes --from-utf8\nasc: see asc copy --help\n", kUsageStatus},
};

class CodePages : public testing::TestWithParam<PageCase> {};

TEST_P(CodePages, ConvertWithThePagesChosen) {
    const PageCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("t.txt"), c.content);
    if (*c.profile != 0) WriteFile(dir.File("p.ini"), c.profile);
    AscResult result = RunAsc(dir.path(), c.arguments, "", c.environment);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePages, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// cat prints UTF-8 on a terminal whose locale is UTF-8 when a code page is in
// play, and the ANSI page's bytes on any other. The terminal is the one that
// script(1) makes, which ends lines with CR LF.
struct TerminalCase {
    const char* name;
    const char* locale;
    const char* arguments;
    const char* content;
    std::string shown;
};

const TerminalCase kTerminalCases[] = {
    {"OemOnUtf8", "C.UTF-8", "cat --oem t.txt", "gr\x81\xE1 \xC4\r\n", "gr\u00FC\u00DF \u2500\r\n"},
    {"AnsiPageOnUtf8", "C.UTF-8", "cat --ansi-page 1251 t.txt", "\xC0\r\n", "\u0410\r\n"},
    {"OemOnPlainLocale", "C", "cat --oem -q t.txt", "gr\x81\xE1 \xC4\r\n", "gr\xFC\xDF ?\r\n"},
    {"NoPageInPlay", "C.UTF-8", "cat t.txt", "\xC0\r\n", "\xC0\r\n"},
};

class TerminalOutput : public testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalOutput, ShowsWhatTheTerminalCanShow) {
    const TerminalCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("t.txt"), c.content);
    AscResult result = RunShell(dir.path(), std::string("LC_ALL=") + c.locale + " script -qec '" + AscPath() + " " +
                                                c.arguments + "' /dev/null");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalOutput, testing::ValuesIn(kTerminalCases),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

}  // namespace
