// asc.exe copy on Windows, where its target is written through a named
// temporary beside it and moved over it (MoveFileExA), standard input and
// output go through scratch files in the temporary folder, and the same-file
// check reads the volume and file index. The Linux suite's copy tests need a
// POSIX shell, links and fork; these cases take the Windows paths through
// the same outcomes.
#include <gtest/gtest.h>

#include <string>

#include "support/asc_runner.h"
#include "support/open_modes.h"
#include "host/host_api.h"

namespace {

using namespace testing_support::open_modes;
using namespace asc_testing;

struct CopyCase {
    const char* name;
    const char* arguments;
    Files before;
    Files after;
    const char* out;
    const char* err;
    int status;
};

const CopyCase kCases[] = {
    {"NewTarget", "copy src.txt dst.txt --to-eol lf", {{"src.txt", "a\tb\r\nline2   \r\n"}},
     {{"dst.txt", "a\tb\nline2   \n"}}, "2 records copied\n", "", 0},
    {"NewTargetRecords", "copy --records src.txt dst.txt --to-eol lf", {{"src.txt", "a\tb\r\nline2   \r\n"}},
     {{"dst.txt", "a       b\nline2\n"}}, "2 records copied\n", "", 0},
    {"ReplacesTarget", "copy src.txt dst.txt", {{"src.txt", "new\r\n"}, {"dst.txt", "old line\r\nold line\r\n"}},
     {{"dst.txt", "new\r\n"}}, "1 record copied\n", "", 0},
    {"Append", "copy src.txt dst.txt --append", {{"src.txt", "new\r\n"}, {"dst.txt", "old\r\n"}},
     {{"dst.txt", "old\r\nnew\r\n"}}, "1 record copied\n", "", 0},
    {"ToOem", "copy src.txt dst.txt --to-oem", {{"src.txt", "gr\xFC\xDF\r\n"}}, {{"dst.txt", "gr\x81\xE1\r\n"}},
     "1 record copied\n", "", 0},
    // The count is left out when the target is not a regular file.
    {"ToStandardOutput", "copy --to-eol lf src.txt -", {{"src.txt", "a\r\nb\r\n"}}, {}, "a\nb\n", "", 0},
    {"SameFile", "copy src.txt ./src.txt", {{"src.txt", "line\r\n"}}, {{"src.txt", "line\r\n"}}, "",
     "asc: src.txt and ./src.txt are the same file\n", 1},
    {"MissingSource", "copy missing.txt dst.txt", {}, {}, "", "asc: missing.txt: OPEN: 2 ", 1},
};

class CopyOnWindows : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyOnWindows, LeavesTheTargetAndTheFolderAsOnLinux) {
    const CopyCase& c = GetParam();
    TempDir dir;
    WriteAll(dir, c.before);
    AscResult result = RunAsc(dir.path(), c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    // An expected message is the start of what is said; none expected, nothing said.
    if (*c.err == 0) EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
    // No temporary is left beside the target.
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : c.before) expected.push_back(name);
    for (const auto& [name, bytes] : c.after)
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyOnWindows, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Standard input is spooled to a scratch file that the driver opens by name.
TEST(CopyOnWindows, ReadsStandardInput) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "copy -q - dst.txt", "a\nb\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.File("dst.txt")), "a\r\nb\r\n");
}

// A target that another process holds open, whatever its share code, is not
// replaced, by a copy alone or --shared: 5, as on Linux. This test process is
// the holder, through the runtime's own open.
TEST(CopyOnWindows, LeavesATargetHeldOpenAsItWas) {
    for (const int32_t mode :
         {kReadWriteDenyNone, kReadDenyNone, kReadWriteDenyWrite, kReadWriteDenyAll, kReadWriteCompat}) {
        for (const char* how : {"", "--shared "}) {
            SCOPED_TRACE(std::string("holder ") + std::to_string(mode) + ", copy " + how);
            TempDir dir;
            WriteAll(dir, {{"src.txt", "new\r\n"}, {"dst.txt", "old\r\n"}});
            uint32_t holder = 0;
            ASSERT_EQ(__OsOpenFile(dir.File("dst.txt").c_str(), &holder, mode), 0);
            AscResult result = RunAsc(dir.path(), std::string("copy ") + how + "src.txt dst.txt");
            EXPECT_EQ(__OsCloseFile(holder), 0);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "asc: dst.txt: replace: 5 Access denied (the file is in use)\n");
            EXPECT_EQ(ReadFile(dir.File("dst.txt")), "old\r\n");
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"dst.txt", "src.txt"}));
        }
    }
}

}  // namespace
