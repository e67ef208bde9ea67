// Pipes, FIFOs and terminals through the built tool: their lines flow
// through asc as they come, whatever comes after them, and their size is not
// bounded by $TMPDIR; a target that is a pipe or FIFO gets every line as it
// is copied, not at the end.
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// The writer writes its first line, then waits for the reader to have seen
// it (the file "seen", made by the reader once the line reached it) and only
// then writes the rest: the command ends with the whole input only when the
// first line came out while the writer was still open. After 60 s (the
// generous bound; a passing run takes a fraction of a second) the writer
// gives up and writes "late" instead, which the expected output lacks.
const char kWriter[] =
    "{ printf '%s' \"$FIRST\"; n=0; while [ ! -e seen ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; "
    "if [ -e seen ]; then printf '%s' \"$REST\"; else echo late; fi; }";
// Reads the first line, says it was seen, and passes everything on.
const char kReader[] = "{ IFS= read -r line; printf '%s\\n' \"$line\"; touch seen; cat; }";

struct FlowCase {
    const char* name;
    const char* command;  // reads the writer's pipe on standard input
    const char* first;    // what the writer writes before it waits
    const char* rest;
    const char* expected;
};

const FlowCase kFlowCases[] = {
    {"Cat", "asc cat -", "first\n", "second\nthird", "first\nsecond\nthird\n"},
    {"CatOfCrLfLines", "asc cat -", "first\r\n", "second\r\n", "first\nsecond\n"},
    {"CatOfAFifo", "mkfifo in.fifo && { " "WRITER" " > in.fifo & } && asc cat in.fifo", "first\n", "second\n",
     "first\nsecond\n"},
    {"CopyToStandardOutput", "asc copy --to-eol lf - -", "first\n", "second\tx\nlast", "first\nsecond\tx\nlast"},
    {"CopyOfTheRecordView", "asc copy --records --to-eol lf - -", "first  \n", "a\tb\n", "first\na       b\n"},
    {"CheckReportsAsItReads", "asc check -", "a\tb\n", "ok\n",
     "-:1: tab: at column 2\n-: 2 line(s), end of record lf, record 1024: 1 tab\n"},
};

class Flow : public testing::TestWithParam<FlowCase> {};

TEST_P(Flow, TheFirstLineComesOutBeforeTheWriterEnds) {
    const FlowCase& c = GetParam();
    TempDir dir;
    std::string command = c.command;
    const std::string placeholder = "WRITER";
    const size_t at = command.find(placeholder);
    // The writer feeds standard input, or the FIFO the command names.
    if (at != std::string::npos)
        command.replace(at, placeholder.size(), kWriter);
    else
        command = std::string(kWriter) + " | " + command;
    const std::string line = "export FIRST='" + std::string(c.first) + "' REST='" + c.rest + "'; " + command + " | " +
                             kReader;
    // The variables hold the bytes as printf's %s passes them on: CR and
    // tab go in as themselves.
    AscResult result = RunShell(dir.path(), line);
    EXPECT_EQ(result.out, c.expected) << line;
    EXPECT_EQ(result.err, "") << line;
}

INSTANTIATE_TEST_SUITE_P(Pipes, Flow, testing::ValuesIn(kFlowCases),
                         [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// A copy to a FIFO: its reader gets the first line while asc still waits for
// the writer's second.
TEST(PipeTargets, AFifoIsWrittenAsTheCopyGoes) {
    TempDir dir;
    const std::string line = std::string("export FIRST='one\n' REST='two\n'; mkfifo out.fifo && { ") + kWriter +
                             " | asc copy --to-eol lf - out.fifo & } && " + kReader + " < out.fifo; wait";
    AscResult result = RunShell(dir.path(), line);
    EXPECT_EQ(result.out, "one\ntwo\n");
    EXPECT_EQ(result.err, "");
}

// The bytes of lines that arrive in pieces of any size (here 7 bytes a
// write), long lines, tabs, mixed line ends and a last line without one
// included, are read as the same file on disk would be.
TEST(PipeTargets, LinesInPiecesReadAsTheFileDoes) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 300; ++i) {
        content += std::string(size_t(i * 37 % 3000), char('a' + i % 26));
        content += i % 3 == 0 ? "\t x" : "";
        content += i % 5 == 0 ? "\n" : "\r\n";
    }
    content += "unended";
    WriteFile(dir.File("t.txt"), content);
    const char* commands[] = {
        "cat",        "cat --raw --reclen 100",   "cat --pointers", "copy --to-eol lf", "copy --records --allow-loss",
        "copy --eol crlf --to-eol lf", "check",
        // Asked for, a kept window would hold the part of a line that had
        // come: a pipe is read unbuffered all the same.
        "cat --driver /QUICKSCAN=ON",
    };
    for (const char* command : commands) {
        const bool copies = std::string(command).rfind("copy", 0) == 0;
        const std::string target = copies ? " -" : "";
        AscResult fromFile = RunShell(dir.path(), std::string("asc ") + command + " t.txt" + target);
        AscResult fromPipe =
            RunShell(dir.path(), std::string("dd if=t.txt bs=7 2>/dev/null | asc ") + command + " -" + target);
        EXPECT_NE(fromFile.out, "") << command;
        // check names the file as given: the findings are the same.
        std::string expected = fromFile.out;
        for (size_t at; (at = expected.find("t.txt")) != std::string::npos;) expected.replace(at, 5, "-");
        EXPECT_EQ(fromPipe.out, expected) << command;
        EXPECT_EQ(fromPipe.status, fromFile.status) << command;
    }
}

// A pipe is never held whole: with $TMPDIR naming no directory a large pipe
// is copied all the same, and a reader that stops after one line stops the
// copy (the writer then finds its pipe closed, 141: SIGPIPE) instead of
// letting asc read all of it first.
TEST(PipeSize, ALargePipeNeedsNoTemporaryDirectory) {
    TempDir dir;
    const std::string lines = "yes 'a line of the pipe' | head -n 2000000";
    AscResult result = RunShell(dir.path(), "a=$(" + lines + " | TMPDIR=/nonexistent/dir asc copy --to-eol lf - - | cksum); b=$(" + lines +
                                                " | cksum); [ \"$a\" = \"$b\" ] && echo same");
    EXPECT_EQ(result.out, "same\n");
    EXPECT_EQ(result.err, "");
}

TEST(PipeSize, ACopyThatNobodyReadsOnStops) {
    TempDir dir;
    const std::string line =
        "{ yes 'a line' | head -n 20000000; echo $? > writer; } | TMPDIR=/nonexistent/dir asc copy --to-eol lf - - | "
        "head -n 1; cat writer";
    AscResult result = RunShell(dir.path(), line);
    EXPECT_EQ(result.out, "a line\n141\n");
}

TEST(PipeSize, ACopyOfALargeFileToAPipeStopsWithItsReader) {
    TempDir dir;
    AscResult made = RunShell(dir.path(), "yes 'a line of the file' | head -n 500000 > big.txt");
    ASSERT_EQ(made.status, 0);
    // asc ends on the closed pipe (SIGPIPE) once head has its line.
    AscResult result =
        RunShell(dir.path(), "{ TMPDIR=/nonexistent/dir asc copy --to-eol lf big.txt -; echo $? > status; } | head -n 1; cat status");
    EXPECT_EQ(result.out, "a line of the file\n141\n");
}

}  // namespace
