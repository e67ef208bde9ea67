// Runs the built asc tool as a user would: scenarios of asc run kept as
// fixtures (tests/fixtures/asc/NAME.run with the expected output NAME.out),
// cat and copy on small files, and the error format.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qk7run/runtime.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using Files = std::vector<std::pair<std::string, std::string>>;

// The status stays -1 unless the run ended by a normal exit, so a value of 0 or above is a real
// exit code.
struct AscResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs asc with arguments (quoted by the caller where needed) in directory,
// with input on standard input and environment settings (NAME=VALUE ...).
AscResult RunAsc(const std::string& directory, const std::string& arguments, const std::string& input = "",
                 const std::string& environment = "") {
    TempDir io;
    WriteFile(io.File("in"), input);
    // The cd comes first, so relative names in the arguments mean files in directory, while the
    // redirections must use paths that still hold after it. The environment text stands unquoted
    // before the program name, which makes the shell set it for this one process only. Paths go in
    // single quotes and so may hold blanks, but not a single quote. The captured streams live in a
    // directory of their own, where no script or copy under test meets them.
    std::string command = "cd '" + directory + "' && " + environment + " '" QK_BINARY_DIR "/asc' " + arguments + " <'" +
                          io.File("in") + "' >'" + io.File("out") + "' 2>'" + io.File("err") + "'";
    int raw = std::system(command.c_str());
    AscResult result;
    // The raw value is a wait status and not the exit code: on Linux an exit code of 1 arrives as
    // 256. When system itself fails it returns -1, which WIFEXITED rejects, so the status is -1
    // then too.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(io.File("out"));
    result.err = ReadFile(io.File("err"));
    return result;
}

// The path starts at the source tree, so the tests find their fixtures from whatever directory
// they are started in. Callers add the .run or .out ending themselves.
std::string Fixture(const std::string& name) { return QK_SOURCE_DIR "/tests/fixtures/asc/" + name; }

void WriteAll(const TempDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files) WriteFile(dir.File(name), bytes);
}

// ---------------------------------------------------------------------------
// asc run scenarios
// ---------------------------------------------------------------------------

const std::string kLines = "hello\r\n\r\nabcdefg\r\n";  // lines of 5, 0 and 7 characters

// The name picks the two fixture files and also becomes the test's name, so it must be unique and
// made of letters, digits and underscores. Only files listed in after are compared; an empty list
// leaves the output as the one check on what the script did.
struct Scenario {
    const char* name;
    Files before;  // files the script finds
    Files after;   // files as the script must leave them
};

// The rows copy kLines during static initialization, which runs in order of definition, so kLines
// must stay above this table. Rows with the same bytes before and after show that the script
// leaves its file as it found it.
const Scenario kScenarios[] = {
    {"read_pointers", {{"lines.txt", kLines}}, {}},
    {"read_unbuffered", {{"lines.txt", "a\tb\r\n0123456789ABCDEF\r\nlast"}}, {}},
    {"write_clip", {}, {{"out.txt", "ABC\r\nabc\r\nxy        \r\n0123456789\r\n\r\n"}}},
    {"send_answers", {}, {}},
    {"errors", {{"lines.txt", kLines}}, {}},
    {"position_reget", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
    {"properties_keys", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
    {"remote_file", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
};

class RunScenario : public testing::TestWithParam<Scenario> {};

TEST_P(RunScenario, PrintsTheExpectedLines) {
    const Scenario& scenario = GetParam();
    TempDir dir;
    WriteAll(dir, scenario.before);
    // The script is read from the fixture directory, but the file names inside it are looked up in
    // the temporary one, the current directory of the run. The quotes keep a source path with
    // blanks in one piece.
    AscResult result = RunAsc(dir.path(), std::string("run '") + Fixture(scenario.name) + ".run'");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The comparison is byte for byte, so a change in what asc run prints needs the .out file
    // changed with it.
    EXPECT_EQ(result.out, ReadFile(Fixture(std::string(scenario.name) + ".out")));
    for (const auto& [name, bytes] : scenario.after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RunScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Without a script name, run takes the script from standard input. The data file must be the one
// the read_pointers scenario uses, because the same expected output serves both ways in.
TEST(Run, StandardInputRunsTheSameScript) {
    TempDir dir;
    WriteFile(dir.File("lines.txt"), kLines);
    AscResult result = RunAsc(dir.path(), "run", ReadFile(Fixture("read_pointers.run")));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, ReadFile(Fixture("read_pointers.out")));
}

// A script file with a line that cannot be parsed runs nothing at all.
struct BadLine {
    const char* line;
    // A fragment that may stand anywhere in the error text; the test checks the file and line
    // number in front of it separately.
    const char* message;
};

// Each row breaks one rule of the script language. The texts are C++ literals, so the row with the
// unknown escape puts SEND "\q" in the script. The last number is 2 to the power 32, one more than
// 32 bits can hold.
const BadLine kBadLines[] = {
    {"FROB 1", "unknown operation or statement: FROB"},
    {"RESET", "RESET takes 1 text(s), 0 given"},
    {"NEXT \"fill\" \"more\"", "NEXT takes 0 text(s), 1 given"},
    {"GET twelve", "not a number or a quoted text: twelve"},
    {"SEND \"CLIP", "a quoted text is not closed"},
    {"SEND \"\\q\"", "unknown escape"},
    {"SEND \"A\"\"B\"", "followed by a blank"},
    {"GETPROP_KEY", "wants the name of a key"},
    {"GETPROP \"x\"", "wants a property number"},
    {"file x.txt reclen=0", "reclen="},
    {"file x.txt fields=A:0", "fields= wants NAME:LENGTH"},
    {"file x.txt colour=red", "unknown file setting"},
    {"remote unplug", "remote wants install"},
    {"GET 0x100000000", "not a number"},
};

class RunBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(RunBadLine, IsRefusedWithItsLineNumberBeforeAnythingRuns) {
    TempDir dir;
    WriteFile(dir.File("lines.txt"), kLines);
    WriteFile(dir.File("bad.run"), std::string("file lines.txt\nOPEN 0x20\n") + GetParam().line + "\n");
    AscResult result = RunAsc(dir.path(), "run bad.run");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the prefix; on any other text the result is npos.
    EXPECT_EQ(result.err.rfind("asc: bad.run:3: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Without a name function gtest numbers these tests from 0, so a row put in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(Lines, RunBadLine, testing::ValuesIn(kBadLines));

TEST(Run, StatementsOutOfPlaceStopTheRunAtTheirLine) {
    struct Case {
        const char* script;
        const char* out;
        const char* message;
    };
    const Case cases[] = {
        {"SET\n", "", "asc: s.run:1: no file declared yet"},
        {"file lines.txt\nSET\nkey k components=1\n", "SET 0\n", "asc: s.run:3: a key line belongs"},
        {"file lines.txt\nGETPROP_KEY nokey 29463\n", "", "asc: s.run:2: no key nokey"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("lines.txt"), kLines);
        WriteFile(dir.File("s.run"), c.script);
        AscResult result = RunAsc(dir.path(), "run s.run");
        EXPECT_EQ(result.status, 1) << c.script;
        EXPECT_EQ(result.out, c.out) << c.script;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

// ---------------------------------------------------------------------------
// asc cat
// ---------------------------------------------------------------------------

struct CatCase {
    const char* arguments;
    // A plain C string, so the content ends at its first zero byte and cannot hold one.
    const char* content;
    const char* expected;
};

// The records start at bytes 1, 6 and 16, the numbers the --pointers case expects: the first takes
// 3 bytes and its CR LF, the second 8 and its CR LF. The last has no end of record and must still
// be read.
const char kTabbed[] = "a\tb\r\nline2   \r\nx";

// The tab in the first record moves to column 8, so b comes after seven blanks; with /TAB=2 only
// one blank is left. With --raw and a record of 6 bytes, b falls outside the record, and the
// blanks that fill it up are kept. An empty file has no records and prints nothing, not even an
// empty line. The line of 32 characters in a record of 33 loses the one blank of padding.
const CatCase kCatCases[] = {
    {"cat t.txt", kTabbed, "a       b\nline2\nx\n"},
    {"cat --raw --reclen 6 t.txt", kTabbed, "a     \nline2 \nx     \n"},
    {"cat --pointers t.txt", kTabbed, "1\ta       b\n6\tline2\n16\tx\n"},
    {"cat --driver /TAB=2 t.txt", kTabbed, "a b\nline2\nx\n"},
    {"cat --mode 0x42 t.txt", kTabbed, "a       b\nline2\nx\n"},
    {"cat --driver /ENDOFRECORD=1,10 t.txt", "one\ntwo\n\nthree\n", "one\ntwo\n\nthree\n"},
    {"cat --oem t.txt", "gr\x81\xE1\r\n", "gr\xFC\xDF\n"},
    {"cat t.txt", "", ""},
    // Blanks inside lines and at 16-byte steps from the record's end stay;
    // only the trailing ones go.
    {"cat --reclen 33 t.txt",
     "x               y                    \r\n0123456789abcdef0123456789abcdef\r\na                               b\r\n",
     "x               y\n0123456789abcdef0123456789abcdef\na                               b\n"},
};

class Cat : public testing::TestWithParam<CatCase> {};

TEST_P(Cat, WritesEachRecordAsALine) {
    TempDir dir;
    WriteFile(dir.File("t.txt"), GetParam().content);
    AscResult result = RunAsc(dir.path(), GetParam().arguments);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cat, testing::ValuesIn(kCatCases));

TEST(Errors, NameTheFileTheOperationTheCodeAndItsMessage) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "cat missing.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The message comes from the runtime, so its wording may change without breaking this test;
    // the order of the parts may not. Comparing the whole text also rules out a second line.
    EXPECT_EQ(result.err, std::string("asc: missing.txt: OPEN: 2 ") + qk7::ErrorMessage(2) + "\n");
}

TEST(Errors, BadOptionsAreRefusedByTheCommandLine) {
    TempDir dir;
    for (const char* arguments : {"cat", "cat --reclen 0 t.txt", "cat --mode zz t.txt", "copy only-one.txt", "nonsense"}) {
        AscResult result = RunAsc(dir.path(), arguments);
        EXPECT_NE(result.status, 0) << arguments;
        EXPECT_NE(result.err, "") << arguments;
    }
}

// ---------------------------------------------------------------------------
// asc copy
// ---------------------------------------------------------------------------

struct CopyCase {
    const char* name;
    const char* arguments;
    Files before;
    Files after;
    // All of standard output, so a successful copy prints its count and nothing else.
    const char* out;
};

// A copy goes through records, not bytes: tabs come out as blanks, trailing blanks are lost, and a
// last line without an end gets one. In LfToCrLf the empty line is a record too, which makes
// three. The --from options shape only how the source is read and the --to options only how the
// target is written, so each conversion case sets just one side.
const CopyCase kCopyCases[] = {
    {"CrLfToLf", "copy src.txt dst.txt --to-driver /ENDOFRECORD=1,10",
     {{"src.txt", "a\tb\r\nline2   \r\n"}}, {{"dst.txt", "a       b\nline2\n"}}, "2 records copied\n"},
    {"LfToCrLf", "copy src.txt dst.txt --from-driver /ENDOFRECORD=1,10",
     {{"src.txt", "one\n\ntwo"}}, {{"dst.txt", "one\r\n\r\ntwo\r\n"}}, "3 records copied\n"},
    {"ToOem", "copy src.txt dst.txt --to-oem",
     {{"src.txt", "gr\xFC\xDF\r\n"}}, {{"dst.txt", "gr\x81\xE1\r\n"}}, "1 records copied\n"},
    {"FromOem", "copy src.txt dst.txt --from-oem",
     {{"src.txt", "gr\x81\xE1\r\n"}}, {{"dst.txt", "gr\xFC\xDF\r\n"}}, "1 records copied\n"},
    {"ReplacesTarget", "copy src.txt dst.txt",
     {{"src.txt", "new\r\n"}, {"dst.txt", "old line\r\nold line\r\n"}}, {{"dst.txt", "new\r\n"}}, "1 records copied\n"},
    {"Append", "copy src.txt dst.txt --append",
     {{"src.txt", "new\r\n"}, {"dst.txt", "old\r\n"}}, {{"dst.txt", "old\r\nnew\r\n"}}, "1 records copied\n"},
    {"BufferedTarget", "copy src.txt dst.txt --to-mode 0x12",
     {{"src.txt", "1\r\n22\r\n333\r\n"}}, {{"dst.txt", "1\r\n22\r\n333\r\n"}}, "3 records copied\n"},
    {"EmptySource", "copy src.txt dst.txt", {{"src.txt", ""}}, {{"dst.txt", ""}}, "0 records copied\n"},
};

class Copy : public testing::TestWithParam<CopyCase> {};

TEST_P(Copy, ConvertsThroughTheDriversOptions) {
    TempDir dir;
    WriteAll(dir, GetParam().before);
    AscResult result = RunAsc(dir.path(), GetParam().arguments);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().out);
    for (const auto& [name, bytes] : GetParam().after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Copy, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(Copy, OemRoundTripGivesBackTheSameBytes) {
    TempDir dir;
    // The literal is split after \xDC because a hex escape takes in every hex digit that follows,
    // and the b and e of the next word are hex digits.
    const std::string ansi = "K\xE4se, \xDC" "bel, gr\xFC\xDF\r\n";
    WriteFile(dir.File("ansi.txt"), ansi);
    ASSERT_EQ(RunAsc(dir.path(), "copy ansi.txt oem.txt --to-oem").status, 0);
    // Without this check two copies that converted nothing would pass the round trip as well.
    EXPECT_NE(ReadFile(dir.File("oem.txt")), ansi);
    ASSERT_EQ(RunAsc(dir.path(), "copy oem.txt back.txt --from-oem").status, 0);
    EXPECT_EQ(ReadFile(dir.File("back.txt")), ansi);
}

// Lines longer than the record are cut, and never silently.
TEST(Copy, WarnsOnceWithTheCountOfCutLines) {
    struct Case {
        const char* content;
        const char* copied;
        const char* warning;  // "" when none
    };
    // In the tab case x lands in column 8, so the record of 4 bytes holds only blanks and is
    // written as an empty line. The first case cuts two lines but expects one warning with the
    // count 2.
    const Case cases[] = {
        {"0123456789\r\nab\r\nABCDEFG\r\n", "0123\r\nab\r\nABCD\r\n", "2 line(s)"},
        {"0123    x\r\n", "0123\r\n", "1 line(s)"},     // text beyond the record after blanks
        {"\tx\r\n", "\r\n", "1 line(s)"},              // only the tab made it too long
        {"abcd\r\nlast line", "abcd\r\nlast\r\n", "1 line(s)"},  // the last line has no end of record
        {"abcd\r\n\r\nab\r\n", "abcd\r\n\r\nab\r\n", ""},        // exactly the record: nothing cut
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("src.txt"), c.content);
        AscResult result = RunAsc(dir.path(), "copy --reclen 4 src.txt dst.txt");
        // A cut line is a warning and not a failure, so the exit code stays 0 and the target is
        // complete.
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
    // The name in each error is that of the file whose operation failed, source or target. The
    // fourth case shows that --append opens its target and does not create it. The CREATE row
    // stops before the error number and so accepts any.
    const Case cases[] = {
        {"copy missing.txt dst.txt", "asc: missing.txt: OPEN: 2 "},
        {"copy src.txt dst.txt --to-mode 0x40", "asc: dst.txt: ADD: 5 "},     // opened read only
        {"copy src.txt nodir/dst.txt", "asc: nodir/dst.txt: CREATE: "},
        {"copy src.txt absent.txt --append", "asc: absent.txt: OPEN: 2 "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("src.txt"), "line\r\n");
        AscResult result = RunAsc(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        // The count of records is printed only for a copy that succeeded.
        EXPECT_EQ(result.out, "") << c.arguments;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.arguments << ": " << result.err;
    }
}

// ---------------------------------------------------------------------------
// asc info
// ---------------------------------------------------------------------------

TEST(Info, ShowsTheRegistrationRecord) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "info");
    EXPECT_EQ(result.status, 0);
    // Each part is searched for by itself, so neither the order of the lines nor other output
    // matters. The block sizes must be changed here when the driver's structures change.
    for (const char* part : {"driver        ASCII\n", "module        QK7ASCX.DLL\n", "description   ASCII (Text)\n",
                             "block sizes   field 50, key 33, key entry 24, file 214 bytes\n", "NEXT(0x18)",
                             "SETPROP(0x47)", "DISCARD_SNAPSHOT(0x66)", "STRING(0x12)", "GROUP(0x16)"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
}

TEST(Info, ReportsADriverThatCannotBeLoaded) {
    TempDir dir;
    // The setting makes this one process load another driver. Only the path in the error is
    // compared; the reason that follows it is left open.
    AscResult result = RunAsc(dir.path(), "info", "", "QK_DRIVER=/nonexistent/libnone.so");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("asc: /nonexistent/libnone.so: ", 0), 0u) << result.err;
}

}  // namespace
