// asc.exe holds no handle that stands in the driver's way. Windows checks an
// open's share mode against the access of every handle on the file, the
// process's own included, so a handle of asc's that may read refuses the
// driver's deny-read and deny-all OPENs, and one that may write (the scratch
// file a pipe is spooled to) its deny-write OPEN as well. These cases read a
// file and a pipe in every mode, with the pointers and warnings that need
// asc's own look at the raw bytes.
#include <gtest/gtest.h>

#include <string>

#include "asc/win32/posix_calls.h"
#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// Lines of 5 and 21 bytes with CR LF, then a Ctrl-Z ending the data and 8
// bytes behind it: the record of 10 cuts the second line.
const char kText[] = "first\r\n\tsecond line is long\r\n\x1ahidden\r\n";
const char kPointers[] = "1\tfirst\n8\t        se\n";
const char kWarnings[] =
    "asc: %s: warning: a Ctrl-Z ends the data; 8 byte(s) behind it were not read\n"
    "asc: %s: warning: 1 line(s) longer than the record of 10 bytes were cut\n";

std::string Warnings(const std::string& name) {
    char text[sizeof kWarnings + 64];
    std::snprintf(text, sizeof text, kWarnings, name.c_str(), name.c_str());
    return text;
}

AscResult RunAscFromPipe(const std::string& directory, const std::string& arguments, const std::string& input) {
    TempDir io;
    AscResult result;
    result.status = win32::RunAscExeWithInput(directory, arguments, "", win32::PipeHolding(input), io.File("out"),
                                              io.File("err"));
    result.out = ReadFile(io.File("out"));
    result.err = ReadFile(io.File("err"));
    return result;
}

// Every share code with read access: compatibility, deny all, deny write,
// deny read, deny none; read only (0x_0) and read/write (0x_2).
const char* const kModes[] = {"0x00", "0x02", "0x10", "0x12", "0x20", "0x22", "0x30", "0x32", "0x40", "0x42"};

class HeldFiles : public testing::TestWithParam<const char*> {};

TEST_P(HeldFiles, CatReadsANamedFileInTheMode) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), kText);
    AscResult result = RunAsc(dir.path(), std::string("cat --pointers --reclen 10 --mode ") + GetParam() + " t.txt");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPointers);
    EXPECT_EQ(result.err, Warnings("t.txt"));
}

TEST_P(HeldFiles, CatReadsAPipeInTheMode) {
    TempDir dir;
    AscResult result =
        RunAscFromPipe(dir.path(), std::string("cat --pointers --reclen 10 --mode ") + GetParam() + " -", kText);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPointers);
    EXPECT_EQ(result.err, Warnings("-"));
}

INSTANTIATE_TEST_SUITE_P(Modes, HeldFiles, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(HeldFiles, CopyReadsAPipe) {
    TempDir dir;
    AscResult result = RunAscFromPipe(dir.path(), "copy - dst.txt", "a\nb\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.File("dst.txt")), "a\r\nb\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"dst.txt"});
}

TEST(HeldFiles, CheckReadsAPipe) {
    TempDir dir;
    AscResult result = RunAscFromPipe(dir.path(), "check -", "a\nb\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "-: 2 line(s), end of record lf, record 1024: nothing found\n");
}

// Standard input redirected from a file is opened again by the name that
// Windows keeps for its handle; one on a network share must stay a name of
// that share, not become a relative one.
TEST(HeldFiles, StandardInputIsOpenedByAUsableName) {
    const struct {
        const char* finalPath;
        const char* name;
    } cases[] = {
        {"\\\\?\\C:\\data\\in.txt", "C:\\data\\in.txt"},
        {"\\\\?\\UNC\\server\\share\\in.txt", "\\\\server\\share\\in.txt"},
        {"C:\\data\\in.txt", "C:\\data\\in.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(asc_win32::NameFromFinalPath(c.finalPath), c.name) << c.finalPath;
}

}  // namespace
