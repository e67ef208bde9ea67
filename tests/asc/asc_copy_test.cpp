// asc copy through the built tool: conversions, exact copies, special files,
// the atomic replacement of the target (a kill leaves the old target or the
// whole new one, and no temporary), and shared appends beside other writers.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;
using testing_support::SplitLines;

struct CopyCase {
    const char* name;
    const char* arguments;
    Files before;
    Files after;
    const char* out;
    const char* err;
};

const CopyCase kCopyCases[] = {
    // By default only the line ends change: tabs, trailing blanks, an
    // unended last line and a Ctrl-Z stay as they are.
    {"CrLfToLf", "copy src.txt dst.txt --to-eol lf",
     {{"src.txt", "a\tb\r\nline2   \r\n"}}, {{"dst.txt", "a\tb\nline2   \n"}}, "2 records copied\n", ""},
    {"CrLfToLfRecords", "copy --records src.txt dst.txt --to-eol lf",
     {{"src.txt", "a\tb\r\nline2   \r\n"}}, {{"dst.txt", "a       b\nline2\n"}}, "2 records copied\n", ""},
    {"CrLfToLfByDriverString", "copy src.txt dst.txt --to-driver /ENDOFRECORD=1,10",
     {{"src.txt", "a\r\nb\r\n"}}, {{"dst.txt", "a\nb\n"}}, "2 records copied\n", ""},
    // Each line's own text only: nothing of a longer line before it, no
    // trailing blanks (also those a tab made), blank lines empty.
    {"ShorterLinesAfterLongerOnes", "copy --records src.txt dst.txt --to-eol lf",
     {{"src.txt", "a long line here\r\nab  \r\n\r\n  \r\n\t\r\nx\tb \t\r\nz\r\n"}},
     {{"dst.txt", "a long line here\nab\n\n\n\nx       b\nz\n"}}, "7 records copied\n", ""},
    // A target that does not clip gets the whole record, blanks and all.
    {"TargetWithoutClip", "copy --records --reclen 4 src.txt dst.txt --to-driver /CLIP=OFF",
     {{"src.txt", "ab\r\n\r\nabcd\r\n"}}, {{"dst.txt", "ab  \r\n    \r\nabcd\r\n"}}, "3 records copied\n", ""},
    {"LfToCrLf", "copy src.txt dst.txt", {{"src.txt", "one\n\ntwo"}}, {{"dst.txt", "one\r\n\r\ntwo"}},
     "3 records copied\n", ""},
    {"LfToCrLfRecordsEndsTheLastLine", "copy --records src.txt dst.txt", {{"src.txt", "one\n\ntwo"}},
     {{"dst.txt", "one\r\n\r\ntwo\r\n"}}, "3 records copied\n", ""},
    {"LongLinesWhole", "copy --reclen 4 src.txt dst.txt --to-eol lf", {{"src.txt", "0123456789\r\nab\r\n\tabcdefgh  \r\nABCDEFGHI"}},
     {{"dst.txt", "0123456789\nab\n\tabcdefgh  \nABCDEFGHI"}}, "4 records copied\n", ""},
    {"LongLinesWholeBesideOtherWriters", "copy --shared --reclen 3 src.txt dst.txt",
     {{"src.txt", "0123456789\nab\nABCDEFG"}}, {{"dst.txt", "0123456789\r\nab\r\nABCDEFG"}}, "3 records copied\n", ""},
    {"LongLineToOem", "copy --reclen 2 --to-oem src.txt dst.txt", {{"src.txt", "gr\xFC\xDF gr\xFC\xDF\n"}},
     {{"dst.txt", "gr\x81\xE1 gr\x81\xE1\r\n"}}, "1 record copied\n", ""},
    {"CtrlZIsCopied", "copy src.txt dst.txt --to-eol lf", {{"src.txt", "a\r\n\x1aHIDDEN\r\nb\x1a" "c\r\n\x1a"}},
     {{"dst.txt", "a\n\x1aHIDDEN\nb\x1a" "c\n\x1a"}}, "4 records copied\n", ""},
    {"CrToLf", "copy src.txt dst.txt --to-eol lf", {{"src.txt", "one\rtwo\r"}}, {{"dst.txt", "one\ntwo\n"}},
     "2 records copied\n", ""},
    {"LfToCr", "copy --eol lf src.txt dst.txt --to-eol cr", {{"src.txt", "one\ntwo\n"}}, {{"dst.txt", "one\rtwo\r"}},
     "2 records copied\n", ""},
    {"ToOem", "copy src.txt dst.txt --to-oem",
     {{"src.txt", "gr\xFC\xDF\r\n"}}, {{"dst.txt", "gr\x81\xE1\r\n"}}, "1 record copied\n", ""},
    {"FromOem", "copy src.txt dst.txt --from-oem",
     {{"src.txt", "gr\x81\xE1\r\n"}}, {{"dst.txt", "gr\xFC\xDF\r\n"}}, "1 record copied\n", ""},
    {"UnconvertibleCounted", "copy src.txt dst.txt --to-oem --allow-loss", {{"src.txt", "\x80 and \x80\r\n"}},
     {{"dst.txt", "? and ?\r\n"}}, "1 record copied\n",
     "asc: src.txt: warning: 2 byte(s) that the code pages cannot convert became '?'\n"},
    {"ReplacesTarget", "copy src.txt dst.txt",
     {{"src.txt", "new\r\n"}, {"dst.txt", "old line\r\nold line\r\n"}}, {{"dst.txt", "new\r\n"}}, "1 record copied\n", ""},
    {"Append", "copy src.txt dst.txt --append",
     {{"src.txt", "new\r\n"}, {"dst.txt", "old\r\n"}}, {{"dst.txt", "old\r\nnew\r\n"}}, "1 record copied\n", ""},
    {"AppendShared", "copy src.txt dst.txt --append --shared",
     {{"src.txt", "new\r\n"}, {"dst.txt", "old\r\n"}}, {{"dst.txt", "old\r\nnew\r\n"}}, "1 record copied\n", ""},
    {"SharedTarget", "copy src.txt dst.txt --to-mode 0x42",
     {{"src.txt", "1\r\n22\r\n333\r\n"}}, {{"dst.txt", "1\r\n22\r\n333\r\n"}}, "3 records copied\n", ""},
    {"EmptySource", "copy src.txt dst.txt", {{"src.txt", ""}}, {{"dst.txt", ""}}, "0 records copied\n", ""},
    {"Quiet", "copy -q --records --allow-loss --reclen 2 src.txt dst.txt", {{"src.txt", "abc\r\n"}},
     {{"dst.txt", "ab\r\n"}}, "", ""},
    // Exact: only the line ends change; tabs and trailing blanks stay.
    {"ExactLfToCrLf", "copy --exact src.txt dst.txt", {{"src.txt", "all:\n\tcc -o x x.c  \n\n  \t\n"}},
     {{"dst.txt", "all:\r\n\tcc -o x x.c  \r\n\r\n  \t\r\n"}}, "4 records copied\n", ""},
    {"ExactCrLfToLf", "copy --exact --to-eol lf src.txt dst.txt", {{"src.txt", "a\t \r\n b \r\n"}},
     {{"dst.txt", "a\t \n b \n"}}, "2 records copied\n", ""},
    {"ExactWithCodePage", "copy --exact --to-oem src.txt dst.txt", {{"src.txt", "\t\xFC  \n"}},
     {{"dst.txt", "\t\x81  \r\n"}}, "1 record copied\n", ""},
    {"ExactFitsTheRecord", "copy --exact --reclen 4 src.txt dst.txt", {{"src.txt", "\t\t\t\t\n"}},
     {{"dst.txt", "\t\t\t\t\r\n"}}, "1 record copied\n", ""},
    // Every byte: an unended last line stays unended, a closing Ctrl-Z stays.
    {"ExactKeepsTheUnendedLastLine", "copy --exact --to-eol lf src.txt dst.txt", {{"src.txt", "a\r\nlast"}},
     {{"dst.txt", "a\nlast"}}, "2 records copied\n", ""},
    {"ExactKeepsTheClosingCtrlZ", "copy --exact src.txt dst.txt", {{"src.txt", "a\nb\n\x1a"}},
     {{"dst.txt", "a\r\nb\r\n\x1a"}}, "3 records copied\n", ""},
    {"CtrlZHidesTheRest", "copy --records --allow-loss src.txt dst.txt", {{"src.txt", "a\r\n\x1aHIDDEN\r\n"}}, {{"dst.txt", "a\r\n"}},
     "1 record copied\n", "asc: src.txt: warning: a Ctrl-Z ends the data; 8 byte(s) behind it were not copied\n"},
    {"ExactCtrlZAsData", "copy --exact --from-driver /CTRLZISEOF=OFF src.txt dst.txt",
     {{"src.txt", "a\x1a" "b\n\x1a" "c\n"}}, {{"dst.txt", "a\x1a" "b\r\n\x1a" "c\r\n"}}, "2 records copied\n", ""},
    {"ForceCopiesNulBytes", "copy --force --to-eol lf src.txt dst.txt", {{"src.txt", std::string("ok\r\nab\0cd\r\n", 11)}},
     {{"dst.txt", std::string("ok\nab\0cd\n", 9)}}, "2 records copied\n", ""},
    {"ForceCopiesUtf16", "copy --force src.txt dst.txt", {{"src.txt", std::string("\xFF\xFEo\0k\0", 6)}},
     {{"dst.txt", std::string("\xFF\xFEo\0k\0", 6)}}, "1 record copied\n", ""},
    // Standard input and output, and special files as targets.
    // A target that is not a regular file gets the data alone: no count.
    {"ToDevNull", "copy src.txt /dev/null", {{"src.txt", "a\r\nb\r\n"}}, {}, "", ""},
    {"ToStandardOutput", "copy --to-eol lf src.txt -", {{"src.txt", "a\r\nb\r\n"}}, {}, "a\nb\n", ""},
    {"ToDevStdoutWithCount", "copy --to-eol lf src.txt /dev/stdout", {{"src.txt", "a\r\nb\r\n"}}, {}, "a\nb\n", ""},
    {"ToDevStdout", "copy --to-eol lf -q src.txt /dev/stdout", {{"src.txt", "a\r\nb\r\n"}}, {}, "a\nb\n", ""},
};

class Copy : public testing::TestWithParam<CopyCase> {};

TEST_P(Copy, ConvertsThroughTheDriversOptions) {
    TempDir dir;
    WriteAll(dir, GetParam().before);
    AscResult result = RunAsc(dir.path(), GetParam().arguments);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().out);
    for (const auto& [name, bytes] : GetParam().after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
    // Nothing but the files named stays behind.
    std::vector<std::string> expected;
    for (const auto& file : GetParam().before) expected.push_back(file.first);
    for (const auto& file : GetParam().after) expected.push_back(file.first);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Copy, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(Copy, OemRoundTripGivesBackTheSameBytes) {
    TempDir dir;
    const std::string ansi = "K\xE4se, \xDC" "bel, gr\xFC\xDF\r\n";
    WriteFile(dir.File("ansi.txt"), ansi);
    ASSERT_EQ(RunAsc(dir.path(), "copy ansi.txt oem.txt --to-oem").status, 0);
    EXPECT_NE(ReadFile(dir.File("oem.txt")), ansi);
    ASSERT_EQ(RunAsc(dir.path(), "copy oem.txt back.txt --from-oem").status, 0);
    EXPECT_EQ(ReadFile(dir.File("back.txt")), ansi);
}

// LF -> CR LF -> LF of real files gives back every byte: this project's own
// sources (tabs in CMake files, blanks, long lines) and a Makefile.
TEST(Copy, ExactRoundTripOfRealFilesIsByteForByte) {
    TempDir dir;
    WriteFile(dir.File("Makefile"), "CFLAGS = -O2   \n\nall: x\n\tcc $(CFLAGS) -o x x.c\t# build\n\n\t@echo done \n");
    const std::vector<std::string> files = {dir.File("Makefile"), QK_SOURCE_DIR "/CMakeLists.txt",
                                            QK_SOURCE_DIR "/README.md", QK_SOURCE_DIR "/asc/cmd_copy.cpp"};
    for (const std::string& file : files) {
        AscResult there = RunAsc(dir.path(), "copy -q --exact --reclen 4096 '" + file + "' crlf.txt");
        ASSERT_EQ(there.status, 0) << file << ": " << there.err;
        const std::string original = ReadFile(file);
        const std::string crlf = ReadFile(dir.File("crlf.txt"));
        EXPECT_EQ(crlf.size(), original.size() + size_t(std::count(original.begin(), original.end(), '\n')));
        AscResult back = RunAsc(dir.path(), "copy -q --exact --reclen 4096 --to-eol lf crlf.txt back.txt");
        ASSERT_EQ(back.status, 0) << file << ": " << back.err;
        EXPECT_EQ(ReadFile(dir.File("back.txt")), original) << file;
    }
}

// A copy that loses bytes beyond what was asked is done, says what it lost
// (under --quiet too) and exits 1; --allow-loss makes it a warning and 0.
TEST(Copy, LossExitsOneUnlessAllowed) {
    struct Case {
        const char* arguments;
        const char* content;
        const char* copied;
        const char* lost;
    };
    const Case cases[] = {
        {"--records --reclen 4", "ab\nabcdef\n", "ab\r\nabcd\r\n", "1 line(s) longer than the record of 4 bytes were cut"},
        {"--to-oem", "\x80\r\nok\r\n", "?\r\nok\r\n", "1 byte(s) that the code pages cannot convert became '?'"},
        {"--records", "a\r\n\x1aHIDDEN\r\n", "a\r\n", "a Ctrl-Z ends the data; 8 byte(s) behind it were not copied"},
        {"--from-driver /CTRLZISEOF=ON", "ab\x1a" "cd\r\n", "ab\r\ncd\r\n",
         "1 line(s) were ended by a Ctrl-Z inside them, which was not copied"},
    };
    for (const Case& c : cases) {
        for (const char* more : {"", " -q", " --allow-loss", " --allow-loss -q"}) {
            TempDir dir;
            WriteFile(dir.File("src.txt"), c.content);
            const std::string arguments = std::string("copy ") + c.arguments + more + " src.txt dst.txt";
            AscResult result = RunAsc(dir.path(), arguments);
            const bool allowed = std::strstr(more, "allow") != nullptr;
            const bool quiet = std::strstr(more, "-q") != nullptr;
            EXPECT_EQ(result.status, allowed ? 0 : 1) << arguments;
            EXPECT_EQ(ReadFile(dir.File("dst.txt")), c.copied) << arguments;
            std::string err = allowed ? std::string("asc: src.txt: warning: ") + c.lost + "\n"
                                      : std::string("asc: src.txt: ") + c.lost + " (--allow-loss accepts this)\n";
            if (allowed && quiet) err = "";
            EXPECT_EQ(result.err, err) << arguments;
            EXPECT_EQ(result.out.empty(), quiet) << arguments;
        }
    }
}

// In the record view lines longer than the record are cut, and never
// silently; what is written is what the driver reads with that record.
TEST(Copy, WarnsOnceWithTheCountOfCutLines) {
    struct Case {
        const char* arguments;
        const char* content;
        const char* copied;
        const char* warning;  // "" when none
    };
    const Case cases[] = {
        {"", "0123456789\r\nab\r\nABCDEFG\r\n", "0123\r\nab\r\nABCD\r\n", "2 line(s)"},
        {"", "0123    x\r\n", "0123\r\n", "1 line(s)"},     // text beyond the record after blanks
        {"", "\tx\r\n", "\r\n", "1 line(s)"},              // only the tab made it too long
        {"", "abcd\r\nlast line", "abcd\r\nlast\r\n", "1 line(s)"},  // the last line has no end of record
        {"", "abcd\r\n\r\nab\r\n", "abcd\r\n\r\nab\r\n", ""},        // exactly the record: nothing cut
        {"--from-driver /TAB=0", "\ta\tb\r\n", "ab\r\n", ""},          // dropped tabs, within the record
        {"--from-driver /TAB=0", "\tabcde\r\n", "abc\r\n", "1 line(s)"},  // a dropped tab still takes room
        {"--from-driver /TAB=-100", "a\tb\t\r\n", "a\tb\t\r\n", ""},   // kept tabs take one each
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("src.txt"), c.content);
        AscResult result =
            RunAsc(dir.path(), std::string("copy --records --allow-loss --reclen 4 ") + c.arguments + " src.txt dst.txt");
        EXPECT_EQ(result.status, 0) << c.content;
        EXPECT_EQ(ReadFile(dir.File("dst.txt")), c.copied) << c.content;
        if (*c.warning == '\0') {
            EXPECT_EQ(result.err, "") << c.content;
        } else {
            EXPECT_EQ(result.err, std::string("asc: src.txt: warning: ") + c.warning +
                                      " longer than the record of 4 bytes were cut\n")
                << c.content;
        }
    }
}

TEST(Copy, FailuresExitWithOneAndNameTheOperation) {
    struct Case {
        const char* arguments;
        const char* error;
    };
    const Case cases[] = {
        {"copy missing.txt dst.txt", "asc: missing.txt: OPEN: 2 "},
        {"copy src.txt dst.txt --to-mode 0x40", "asc: dst.txt: ADD: 5 "},     // opened read only
        {"copy src.txt nodir/dst.txt", "asc: nodir/dst.txt: CREATE: 3 "},
        {"copy src.txt absent.txt --append", "asc: absent.txt: OPEN: 2 "},
        {"copy src.txt src.txt", "asc: src.txt and src.txt are the same file\n"},
        {"copy src.txt link.txt", "asc: src.txt and link.txt are the same file\n"},
        {"copy --append src.txt ./src.txt", "asc: src.txt and ./src.txt are the same file\n"},
        {"copy --strict --to-oem src.txt dst.txt", "asc: src.txt: line 2 holds a byte that the code pages cannot convert\n"},
        // Not text: refused before anything is replaced, unless --force.
        {"copy binary.dat dst.txt", "asc: binary.dat: line 2 holds a NUL byte at column 3: binary data, not text; not copied (--force copies it)\n"},
        {"copy --records utf16.txt dst.txt", "asc: utf16.txt: the file is UTF-16 little-endian (byte-order mark FF FE), not text of single bytes; not copied (--force copies it)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("src.txt"), "line\r\n\x80uro\r\n");
        WriteFile(dir.File("binary.dat"), std::string("ok\nab\0cd\n", 9));
        WriteFile(dir.File("utf16.txt"), std::string("\xFF\xFEo\0k\0\r\0\n\0", 10));
        ASSERT_EQ(symlink("src.txt", dir.File("link.txt").c_str()), 0);
        AscResult result = RunAsc(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.arguments << ": " << result.err;
        EXPECT_EQ(ReadFile(dir.File("src.txt")), "line\r\n\x80uro\r\n") << c.arguments;
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"binary.dat", "link.txt", "src.txt", "utf16.txt"}))
            << c.arguments;
    }
}

TEST(Copy, ReadsStandardInputAndPipes) {
    TempDir dir;
    AscResult piped = RunShell(dir.path(), "printf 'a\\nb\\n' | asc copy - dst.txt");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "2 records copied\n");
    EXPECT_EQ(ReadFile(dir.File("dst.txt")), "a\r\nb\r\n");
    AscResult through = RunShell(dir.path(), "printf 'x\\r\\ny\\r\\n' | asc copy -q --to-eol lf - - | tr a-z A-Z");
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(through.out, "X\nY\n");
}

// The copy replaces what a symbolic link points at and keeps the link, and
// the new file keeps the old one's permissions.
TEST(Copy, WritesThroughALinkAndKeepsThePermissions) {
    TempDir dir;
    WriteFile(dir.File("src.txt"), "new\r\n");
    WriteFile(dir.File("real.txt"), "old\r\n");
    ASSERT_EQ(chmod(dir.File("real.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.txt", dir.File("link.txt").c_str()), 0);
    AscResult result = RunAsc(dir.path(), "copy -q src.txt link.txt");
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(lstat(dir.File("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(dir.File("real.txt")), "new\r\n");
    ASSERT_EQ(stat(dir.File("real.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"link.txt", "real.txt", "src.txt"}));
}

// A copy killed at any moment leaves the old target or the whole new one,
// and nothing else in the directory.
TEST(Copy, AKilledCopyLeavesTheOldTargetOrTheNewOneAndNoTemporary) {
    TempDir dir;
    std::string lines, converted;  // converted: as copy writes the lines
    for (int i = 0; i < 300000; ++i) {
        lines += "line " + std::to_string(i) + "\n";
        converted += "line " + std::to_string(i) + "\r\n";
    }
    WriteFile(dir.File("src.txt"), lines);
    const std::string old = "old target\r\n";
    int killedMidway = 0;
    for (int delayMs = 5; delayMs <= 400; delayMs += 35) {
        WriteFile(dir.File("dst.txt"), old);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            execl(AscPath(), "asc", "copy", "-q", "src.txt", "dst.txt", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status);
        killedMidway += killed;
        const std::string target = ReadFile(dir.File("dst.txt"));
        // Compared as booleans: a diff of megabytes helps no one.
        EXPECT_TRUE(target == old || target == converted) << "after " << delayMs << " ms: " << target.size() << " bytes";
        if (!killed) EXPECT_TRUE(target == converted) << "after " << delayMs << " ms: " << target.size() << " bytes";
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"dst.txt", "src.txt"})) << "after " << delayMs << " ms";
    }
    EXPECT_GT(killedMidway, 0) << "no copy was slow enough to be killed while it ran";
}

// A target that another process holds open is not replaced, whatever the
// holder's share code and whether the copy writes alone or --shared: the copy
// answers 5 as the runtime's COPY would, and the holder's records land in the
// file that its name names. The holder is an asc run reading its script from
// a pipe, kept open until the copy has answered.
TEST(Copy, ATargetHeldOpenIsNotReplaced) {
    const std::string refusal = "asc: h.txt: replace: 5 Access denied (the file is in use)\n";
    for (const char* mode : {"0x12", "0x22", "0x32", "0x42", "0x02"}) {
        for (const char* how : {"", "--shared "}) {
            SCOPED_TRACE(std::string("holder ") + mode + ", asc copy " + how);
            TempDir dir;
            WriteFile(dir.File("sr.txt"), "src\r\n");
            WriteFile(dir.File("h.txt"), "held\r\n");
            // The holder waits for "copied" before its ADD; the copy starts
            // once the holder's OPEN has answered.
            const std::string holder =
                std::string("(printf 'file h.txt reclen=10\\nOPEN ") + mode +
                "\\n'; while [ ! -e copied ]; do sleep 0.02; done; printf 'ADD \"more\"\\nCLOSE\\n')"
                " | asc run > holder.out 2>&1 & "
                "while ! grep -q '^OPEN ' holder.out 2>/dev/null; do sleep 0.02; done; ";
            AscResult result = RunShell(dir.path(), holder + "asc copy " + how +
                                                        "sr.txt h.txt; status=$?; touch copied; wait; "
                                                        "cat holder.out >&2; exit $status");
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, refusal + "OPEN 0\nADD 0\nCLOSE 0\n");
            EXPECT_EQ(ReadFile(dir.File("h.txt")), "held\r\nmore\r\n");
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"copied", "h.txt", "holder.out", "sr.txt"}));
        }
    }
}

// Eight copies appending to one file at once beside each other all succeed,
// and every line arrives whole, each copy's in its own order.
TEST(Copy, EightSharedAppendsAllArriveWhole) {
    TempDir dir;
    constexpr int kWriters = 8, kLines = 400;
    for (int w = 0; w < kWriters; ++w) {
        std::string lines;
        for (int i = 0; i < kLines; ++i) lines += "writer " + std::to_string(w) + " line " + std::to_string(i) + "\n";
        WriteFile(dir.File("src" + std::to_string(w) + ".txt"), lines);
    }
    WriteFile(dir.File("dst.txt"), "");
    std::string commandLine;
    for (int w = 0; w < kWriters; ++w)
        commandLine += "(asc copy -q --append --shared src" + std::to_string(w) + ".txt dst.txt; echo $? >> status) & ";
    commandLine += "wait";
    AscResult result = RunShell(dir.path(), commandLine);
    EXPECT_EQ(result.err, "");
    std::string allSucceeded;
    for (int w = 0; w < kWriters; ++w) allSucceeded += "0\n";
    EXPECT_EQ(ReadFile(dir.File("status")), allSucceeded);
    std::map<int, int> next;
    int total = 0;
    for (const std::string& line : SplitLines(ReadFile(dir.File("dst.txt")))) {
        int writer = -1, number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &writer, &number), 2) << line;
        EXPECT_EQ(line, "writer " + std::to_string(writer) + " line " + std::to_string(number));
        EXPECT_EQ(number, next[writer]++) << line;
        ++total;
    }
    EXPECT_EQ(total, kWriters * kLines);
}

// Beside other writers asc takes the region lock once for a batch of lines
// (up to 1,024 lines or 64 KiB), not once a line, and every line arrives
// whole. The trace log counts the LOCKs and UNLOCKs.
TEST(Copy, ASharedCopyLocksOnceForEachBatchOfLines) {
    struct Case {
        int lines;
        size_t width;
        int locks;
    };
    const Case cases[] = {
        {3000, 20, 3},     // 1,024 + 1,024 + 952 lines
        {10, 30000, 4},    // 64 KiB is full after 3 lines: 3 + 3 + 3 + 1
        {1, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.width));
        TempDir dir;
        std::string lines;
        for (int i = 0; i < c.lines; ++i) {
            std::string line = std::to_string(i);
            line.resize(c.width, 'x');
            lines += line + "\r\n";
        }
        WriteFile(dir.File("src.txt"), lines);
        WriteFile(dir.File("dst.txt"), "");
        WriteFile(dir.File("profile.ini"), "[QKASCII]\nProfile=1\nTraceFile=trace.log\n");
        AscResult result = RunShell(dir.path(), "QK_PROFILE=profile.ini asc copy -q --append --shared --reclen 40000 "
                                                "src.txt dst.txt");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(dir.File("dst.txt")), lines);
        int locks = 0, unlocks = 0;
        for (const std::string& line : SplitLines(ReadFile(dir.File("trace.log")))) {
            if (line.find("\"dst.txt\" LOCK: ok") != std::string::npos) ++locks;
            if (line.find("\"dst.txt\" UNLOCK: ok") != std::string::npos) ++unlocks;
        }
        EXPECT_EQ(locks, c.locks);
        EXPECT_EQ(unlocks, c.locks);
    }
}

// A full disk is named as such, in the system's words, and the copy leaves
// the target as it was and nothing beside it.
TEST(Copy, AFullDiskSaysSoAndKeepsTheTarget) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("disk").c_str(), 0700), 0);
    ASSERT_EQ(mount("tmpfs", dir.File("disk").c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{dir.File("disk")};
    // More lines than the target's 64 KiB buffer holds, so that an ADD
    // meets the full disk before the FLUSH does.
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\n";
    WriteFile(dir.File("src.txt"), lines);
    WriteFile(dir.File("disk/dst.txt"), "old\r\n");
    for (const char* mode : {"", "--shared"}) {
        AscResult result = RunAsc(dir.path(), std::string("copy ") + mode + " src.txt disk/dst.txt");
        EXPECT_EQ(result.status, 1) << mode;
        EXPECT_EQ(result.out, "") << mode;
        EXPECT_EQ(result.err.rfind("asc: disk/dst.txt: ADD: 39 Disk full (No space left on device)\n", 0), 0u)
            << mode << ": " << result.err;
        EXPECT_EQ(ReadFile(dir.File("disk/dst.txt")), "old\r\n") << mode;
        EXPECT_EQ(Names(dir.File("disk")), (std::vector<std::string>{"dst.txt"})) << mode;
    }
}

// On a terminal a copy shows a progress bar that fits the width, and clears
// it when it ends or when Ctrl-C stops it; elsewhere it shows none.
TEST(Copy, ProgressBarOnATerminalIsClearedAtTheEndAndOnInterrupt) {
    TempDir dir;
    AscResult made = RunShell(dir.path(), "seq 2000000 > big.txt");
    ASSERT_EQ(made.status, 0);
    AscResult piped = RunAsc(dir.path(), "copy big.txt out.txt");
    EXPECT_EQ(piped.err, "");  // stderr is no terminal here
    const std::string kClear = "\r\033[K";
    AscResult finished = RunShell(dir.path(), "script -qfec 'asc copy big.txt out.txt' /dev/null");
    ASSERT_EQ(finished.status, 0) << finished.out;
    EXPECT_EQ(finished.out.rfind("\r[", 0), 0u) << finished.out.substr(0, 200);
    const size_t lastClear = finished.out.rfind(kClear);
    ASSERT_NE(lastClear, std::string::npos);
    EXPECT_EQ(finished.out.substr(lastClear + kClear.size()), "2000000 records copied\r\n");
    // Every drawn line fits a terminal of 80 columns without wrapping.
    for (size_t at = finished.out.find("\r["); at != std::string::npos; at = finished.out.find("\r[", at + 1)) {
        const size_t end = finished.out.find("\033[K", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LT(end - at - 1, 80u) << finished.out.substr(at, end - at);
        EXPECT_NE(finished.out.substr(at, end - at).find(" records"), std::string::npos);
    }
    AscResult interrupted = RunShell(dir.path(), "script -qfec 'timeout -s INT 0.3 asc copy big.txt other.txt' /dev/null");
    const bool stoppedInTime = interrupted.out.find("records copied") == std::string::npos;
    if (stoppedInTime) {
        // The bar is gone, and so is the copy: no target, no temporary.
        ASSERT_GE(interrupted.out.size(), kClear.size());
        EXPECT_EQ(interrupted.out.substr(interrupted.out.size() - kClear.size()), kClear);
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.txt", "out.txt"}));
    } else {
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.txt", "other.txt", "out.txt"}));
    }
}

}  // namespace
