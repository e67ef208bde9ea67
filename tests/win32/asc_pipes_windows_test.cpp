// asc.exe with pipes as its standard input and output: the lines of a pipe
// come out as they arrive, before its writer has ended, and a pipe is never
// held whole first (no temporary folder needed). Here the test itself is
// the writer of asc.exe's standard input and the reader of its standard
// output, through Win32 anonymous pipes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;
using namespace asc_testing::win32;

// The longest wait for the first line's output: a generous bound, a passing
// run takes a fraction of a second.
constexpr DWORD kPatienceMs = 60000;

// asc.exe started with arguments, the test holding the writing end of its
// standard input and the reading end of its standard output; its errors go
// to the file err.
class AscOnPipes {
public:
    AscOnPipes(const std::string& directory, const std::string& arguments, const std::string& environment,
               const std::string& err) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inRead = INVALID_HANDLE_VALUE;
        HANDLE outWrite = INVALID_HANDLE_VALUE;
        if (!CreatePipe(&inRead, &in_, &inherit, 0) || !CreatePipe(&out_, &outWrite, &inherit, 0)) return;
        SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        std::string command = Quoted(AscPath());
        for (const std::string& word : ShellWords(arguments)) command += " " + Quoted(OnDriveZ(word));
        std::string env = Environment(ShellWords(environment));
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = inRead;
        start.hStdOutput = outWrite;
        start.hStdError = Inheritable(err, true);
        started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, env.data(), directory.c_str(),
                                  &start, &process_) != 0;
        for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError}) CloseHandle(h);
    }
    ~AscOnPipes() {
        CloseInput();
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    AscOnPipes(const AscOnPipes&) = delete;
    AscOnPipes& operator=(const AscOnPipes&) = delete;

    bool started() const { return started_; }

    bool Write(const std::string& bytes) {
        DWORD written = 0;
        return WriteFile(in_, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    }
    void CloseInput() {
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
        in_ = INVALID_HANDLE_VALUE;
    }
    void CloseOutput() {
        CloseHandle(out_);
        out_ = INVALID_HANDLE_VALUE;
    }

    // Reads what asc writes until the output holds at least wanted bytes or
    // the pipe ends, within kPatienceMs; what came.
    std::string ReadAtLeast(size_t wanted) {
        for (DWORD waited = 0; output_.size() < wanted && waited < kPatienceMs;) {
            DWORD available = 0;
            if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr)) break;  // asc has ended
            if (available == 0) {
                Sleep(10);
                waited += 10;
                continue;
            }
            std::string block(available, '\0');
            DWORD got = 0;
            if (!ReadFile(out_, block.data(), available, &got, nullptr)) break;
            output_.append(block, 0, got);
        }
        return output_;
    }
    std::string ReadAll() { return ReadAtLeast(std::string::npos); }

    // The exit status once asc has ended (within kPatienceMs), else -1.
    int Status() {
        if (!started_ || WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return int(status);
    }

private:
    bool started_ = false;
    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_{};
    std::string output_;
};

struct FlowCase {
    const char* name;
    const char* arguments;
    const char* first;        // written, then the test waits for firstOutput
    const char* firstOutput;  // what asc writes of the first line alone
    const char* rest;         // written once firstOutput came, then the pipe ends
    const char* expected;     // the whole output
    int status;
};

const FlowCase kFlowCases[] = {
    {"Cat", "cat -", "first\n", "first\n", "second\nthird", "first\nsecond\nthird\n", 0},
    {"CatOfCrLfLines", "cat -", "first\r\n", "first\n", "second\r\n", "first\nsecond\n", 0},
    {"CopyToStandardOutput", "copy --to-eol lf - -", "first\n", "first\n", "second\tx\nlast", "first\nsecond\tx\nlast", 0},
    {"CopyOfCrLfLinesKeepsThem", "copy - -", "first\r\n", "first\r\n", "second\r\n", "first\r\nsecond\r\n", 0},
    {"CopyOfTheRecordView", "copy --records --to-eol lf - -", "first  \n", "first\n", "a\tb\n", "first\na       b\n", 0},
    {"CheckReportsAsItReads", "check -", "a\tb\n", "-:1: tab: at column 2\n", "ok\n",
     "-:1: tab: at column 2\n-: 2 line(s), end of record lf, record 1024: 1 tab\n", 1},
};

class Flow : public testing::TestWithParam<FlowCase> {};

TEST_P(Flow, TheFirstLineComesOutBeforeTheWriterEnds) {
    const FlowCase& c = GetParam();
    TempDir dir;
    AscOnPipes asc(dir.path(), c.arguments, "", dir.File("err"));
    ASSERT_TRUE(asc.started());
    ASSERT_TRUE(asc.Write(c.first));
    // The pipe is still open: only a streamed line can have come out.
    const std::string early = asc.ReadAtLeast(std::string(c.firstOutput).size());
    EXPECT_EQ(early, c.firstOutput);
    EXPECT_TRUE(asc.Write(c.rest));
    asc.CloseInput();
    EXPECT_EQ(asc.ReadAll(), c.expected);
    EXPECT_EQ(asc.Status(), c.status);  // check's findings: 1
    EXPECT_EQ(ReadFile(dir.File("err")), "");
}

INSTANTIATE_TEST_SUITE_P(Pipes, Flow, testing::ValuesIn(kFlowCases),
                         [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// The bytes of lines that arrive in pieces of any size (here 7 bytes a
// write), long lines, tabs, mixed line ends and a last line without one
// included, are read as the same file on disk would be.
TEST(PipePieces, LinesInPiecesReadAsTheFileDoes) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 120; ++i) {
        content += std::string(size_t(i * 37 % 3000), char('a' + i % 26));
        content += i % 3 == 0 ? "\t x" : "";
        content += i % 5 == 0 ? "\n" : "\r\n";
    }
    content += "unended";
    WriteFile(dir.File("t.txt"), content);
    const char* commands[] = {"cat", "cat --raw --reclen 100", "copy --to-eol lf", "copy --records --allow-loss",
                              "check"};
    for (const char* command : commands) {
        const bool copies = std::string(command).rfind("copy", 0) == 0;
        const std::string target = copies ? " -" : "";
        const AscResult fromFile = RunAsc(dir.path(), std::string(command) + " t.txt" + target);
        EXPECT_NE(fromFile.out, "") << command;
        std::string expected = fromFile.out;
        for (size_t at; (at = expected.find("t.txt")) != std::string::npos;) expected.replace(at, 5, "-");
        AscOnPipes asc(dir.path(), std::string(command) + " -" + target, "", dir.File("err"));
        ASSERT_TRUE(asc.started());
        // A pipe holds only so much: the input goes in while the output is read.
        bool wrote = true;
        std::thread writer([&] {
            for (size_t at = 0; at < content.size() && wrote; at += 7) wrote = asc.Write(content.substr(at, 7));
            asc.CloseInput();
        });
        EXPECT_EQ(asc.ReadAll(), expected) << command;
        writer.join();
        EXPECT_TRUE(wrote) << command;
        EXPECT_EQ(asc.Status(), fromFile.status) << command;
    }
}

// A pipe is never held whole: with TMP and TEMP naming no folder (where a
// spool would have to go), a pipe larger than any buffer is copied all the
// same, as it comes.
TEST(PipeSize, ALargePipeNeedsNoTemporaryFolder) {
    TempDir dir;
    AscOnPipes asc(dir.path(), "copy --to-eol lf - -", "TMP=Z:/nonexistent/dir TEMP=Z:/nonexistent/dir",
                   dir.File("err"));
    ASSERT_TRUE(asc.started());
    const std::string line = "a line of the pipe\n";
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    constexpr int kBlocks = 200;  // 3.8 MB
    bool wrote = true;
    std::thread writer([&] {
        for (int i = 0; i < kBlocks && wrote; ++i) wrote = asc.Write(block);
        asc.CloseInput();
    });
    const std::string out = asc.ReadAll();
    writer.join();
    EXPECT_TRUE(wrote);
    std::string expected;
    for (int i = 0; i < kBlocks; ++i) expected += block;
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(asc.Status(), 0);
    EXPECT_EQ(ReadFile(dir.File("err")), "");
}

// A reader that stops ends the copy: asc's write to the closed pipe fails,
// and asc ends with a failure instead of reading its input on.
TEST(PipeSize, ACopyWhoseReaderStopsEnds) {
    TempDir dir;
    AscOnPipes asc(dir.path(), "copy --to-eol lf - -", "", dir.File("err"));
    ASSERT_TRUE(asc.started());
    ASSERT_TRUE(asc.Write("first\n"));
    EXPECT_EQ(asc.ReadAtLeast(6), "first\n");
    asc.CloseOutput();
    // The input stays open: asc ends only through its failed writes.
    const std::string block(64 * 1024, 'x');
    std::string lines;
    for (int i = 0; i < 1024; ++i) lines += block.substr(0, 63) + "\n";
    int blocks = 0;
    while (blocks < 1000 && asc.Write(lines)) ++blocks;
    EXPECT_LT(blocks, 1000);  // the writes failed once asc had gone
    EXPECT_NE(asc.Status(), 0);
    EXPECT_NE(ReadFile(dir.File("err")), "");
}

}  // namespace
