// What asc shares with the tools its users know: exit statuses apart for
// done, failed and misused, counts kept out of the data, and failures told
// in the user's words.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;
using testing_support::FileExists;

// 0 done, 1 a failure, 2 a usage error, for every command.
TEST(ExitStatus, TellsDoneFailedAndMisusedApart) {
    struct Case {
        const char* arguments;
        int status;
    };
    const Case cases[] = {
        {"cat t.txt", 0},          {"copy t.txt u.txt", 0},         {"check clean.txt", 0},
        {"info", 0},               {"run s.run", 0},                {"cat missing.txt", 1},
        {"copy missing.txt u.txt", 1}, {"check t.txt", 1},          {"run missing.run", 1},
        {"cat --count x t.txt", 2}, {"copy --to-eol dos t.txt u.txt", 2}, {"check --reclen 0 t.txt", 2},
        {"info extra", 2},         {"run --strict --nope", 2},      {"frobnicate", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("t.txt"), "a\tb\r\n");
        WriteFile(dir.File("clean.txt"), "ab\r\n");
        WriteFile(dir.File("s.run"), "file t.txt\nOPEN 0x20\nCLOSE\n");
        EXPECT_EQ(RunAsc(dir.path(), c.arguments).status, c.status) << c.arguments;
    }
}

// A write refused by the file-size limit is a file too large, not "5 Access
// denied" (the code the driver answers for any write that did not reach the
// file).
TEST(Reasons, AWriteBeyondTheSizeLimitSaysFileTooLarge) {
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 4000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    WriteFile(dir.File("big.txt"), lines);
    const AscResult result = RunShell(dir.path(), "trap '' XFSZ; ulimit -f 8; asc copy big.txt out.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(": 40 File too large (File too large)"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Access denied"), std::string::npos) << result.err;
    // One failure, one message: the CLOSE that meets it again says nothing.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(FileExists(dir.File("out.txt")));
}

// A pointer past the end of the file is a mistake named as such; one at a
// line is read from there.
TEST(Reasons, FromPastTheEndNamesThePointer) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), "one\ntwo\n");  // 8 bytes
    const AscResult past = RunAsc(dir.path(), "cat --from 9 t.txt");
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err, "asc: t.txt: --from 9 is past the end of the file (8 bytes)\n");
    const AscResult far = RunAsc(dir.path(), "cat --from 99999 t.txt");
    EXPECT_EQ(far.status, 1);
    EXPECT_NE(far.err.find("--from 99999 is past the end"), std::string::npos) << far.err;
    const AscResult at = RunAsc(dir.path(), "cat --from 5 t.txt");
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(at.out, "two\n");
}

// cat prints its files in turn, standard input for none or "-", and goes on
// past a file it cannot read (status 1, one message).
TEST(CatOfMany, PrintsEachFileInTurnAndStandardInputForNoneOrDash) {
    struct Case {
        const char* arguments;
        const char* out;
        int status;
        size_t messages;
    };
    const Case cases[] = {
        {"cat a.txt b.txt", "a1\na2\nb1\n", 0, 0},
        {"cat", "in1\nin2\n", 0, 0},
        {"cat -", "in1\nin2\n", 0, 0},
        {"cat b.txt - a.txt", "b1\nin1\nin2\na1\na2\n", 0, 0},
        {"cat a.txt missing.txt b.txt", "a1\na2\nb1\n", 1, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("a.txt"), "a1\r\na2\r\n");
        WriteFile(dir.File("b.txt"), "b1\n");
        const AscResult result = RunAsc(dir.path(), c.arguments, "in1\nin2\n");
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_EQ(result.out, c.out) << c.arguments;
        EXPECT_EQ(size_t(std::count(result.err.begin(), result.err.end(), '\n')), c.messages) << c.arguments << ": " << result.err;
    }
}

}  // namespace
