// asc and the host's code pages: the pages chosen by the environment or the
// runtime's profile.
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

struct PageCase {
    const char* name;
    const char* arguments;
    const char* environment;  // NAME=VALUE ... before asc
    const char* content;      // of t.txt
    const char* profile;      // of p.ini, named by QK_PROFILE=p.ini in environment
    const char* expected;     // standard output
    const char* err;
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
