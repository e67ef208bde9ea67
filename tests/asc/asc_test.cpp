// Runs the built asc tool as a user would: scenarios of asc run kept as
// fixtures (tests/fixtures/asc/NAME.run with the expected output NAME.out),
// the run command's own rules, info, and what every command shares (usage
// errors, --version). cat, copy and check have test files of their own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asc_runner.h"
#include "qk7run/runtime.h"

namespace {

using namespace asc_testing;

// ---------------------------------------------------------------------------
// asc run scenarios
// ---------------------------------------------------------------------------

const std::string kLines = "hello\r\n\r\nabcdefg\r\n";  // lines of 5, 0 and 7 characters

// The name picks both fixtures, NAME.run and NAME.out, and is the test's name too, so it must be
// unique and hold only letters, digits and underscores. Only files listed in after are compared;
// others that a script leaves behind go unnoticed.
struct Scenario {
    const char* name;
    Files before;  // files the script finds
    Files after;   // files as the script must leave them
};

// The entries copy kLines while the program starts up, so kLines must stay defined above this
// table. The same bytes in before and after state that the script leaves the file as it was.
const Scenario kScenarios[] = {
    {"read_pointers", {{"lines.txt", kLines}}, {}},
    {"read_unbuffered", {{"lines.txt", "a\tb\r\n0123456789ABCDEF\r\nlast"}}, {}},
    {"write_clip", {}, {{"out.txt", "ABC\r\nabc\r\nxy        \r\n0123456789\r\n\r\n"}}},
    {"send_answers", {}, {}},
    {"errors", {{"lines.txt", kLines}}, {}},
    {"position_reget", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
    {"properties_keys", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
    {"remote_file", {{"lines.txt", kLines}}, {{"lines.txt", kLines}}},
    {"snapshots", {{"abc.txt", "alpha\r\nbeta\r\ngamma\r\n"}}, {}},
    {"option_defaults", {{"lines.txt", kLines}}, {}},
};

class RunScenario : public testing::TestWithParam<Scenario> {};

// Standard error must be empty and the status 0 even for the errors scenario: without --strict an
// operation's error is an answer printed on standard output, not a failure of the run.
TEST_P(RunScenario, PrintsTheExpectedLines) {
    const Scenario& scenario = GetParam();
    TempDir dir;
    WriteAll(dir, scenario.before);
    // asc runs inside the scratch directory, so the plain file names in a script mean the files
    // written there, while the script itself is read from the fixtures.
    AscResult result = RunAsc(dir.path(), std::string("run '") + Fixture(scenario.name) + ".run'");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, ReadFile(Fixture(std::string(scenario.name) + ".out")));
    for (const auto& [name, bytes] : scenario.after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RunScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// With no script named, run takes the script from standard input. The fixture's expected output is
// used again, so both ways in must print the same bytes.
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
    // Any part of the error line; the test checks the file name and line number before it
    // separately.
    const char* message;
};

// Each entry breaks one rule of the script's grammar: names, counts of texts, quoting, settings or
// numbers. The last number is 2 to the power 32, one more than 32 bits hold, and must be refused
// rather than wrapped to 0.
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
    // The bad line is put third, hence the 3 expected in the message. The OPEN before it would
    // print its answer if it ran, so the empty output shows that the whole script is parsed before
    // the first operation.
    WriteFile(dir.File("bad.run"), std::string("file lines.txt\nOPEN 0x20\n") + GetParam().line + "\n");
    AscResult result = RunAsc(dir.path(), "run bad.run");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("asc: bad.run:3: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// No name function is given, so the cases are numbered by their place in the table, and an entry
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Lines, RunBadLine, testing::ValuesIn(kBadLines));

// These scripts parse, and their faults show only when the statement is reached. So the answers of
// earlier lines stay on standard output and only the rest of the run is dropped.
TEST(Run, StatementsOutOfPlaceStopTheRunAtTheirLine) {
    struct Case {
        const char* script;
        const char* out;
        // Only the start of standard error, while out is the whole of standard output.
        const char* message;
    };
    // SNAPSHOT_STATE answers the number of the snapshot after the equals sign, here 1, and later
    // lines name it by that number. Without a number the statement takes a snapshot the run still
    // has; once the only one is discarded, the message is the same as when none was made.
    const Case cases[] = {
        {"SET\n", "", "asc: s.run:1: no file declared yet"},
        {"file lines.txt\nSET\nkey k components=1\n", "SET 0\n", "asc: s.run:3: a key line belongs"},
        {"file lines.txt\nGETPROP_KEY nokey 29463\n", "", "asc: s.run:2: no key nokey"},
        // Only snapshots that this run made and has not discarded reach the
        // driver: any other number would be taken for an object of its own.
        {"file lines.txt\nRESTORE_SNAPSHOT 1\n", "", "asc: s.run:2: RESTORE_SNAPSHOT: 1 is no snapshot of this run"},
        {"file lines.txt\nRESTORE_SNAPSHOT\n", "", "asc: s.run:2: RESTORE_SNAPSHOT: no snapshot made yet"},
        {"file lines.txt\nSNAPSHOT_STATE\nDISCARD_SNAPSHOT 1\nDISCARD_SNAPSHOT 1\n",
         "SNAPSHOT_STATE 0 = 1\nDISCARD_SNAPSHOT 0\n", "asc: s.run:4: DISCARD_SNAPSHOT: 1 is no snapshot of this run"},
        {"file lines.txt\nSNAPSHOT_STATE\nDISCARD_SNAPSHOT\nRESTORE_SNAPSHOT\n",
         "SNAPSHOT_STATE 0 = 1\nDISCARD_SNAPSHOT 0\n", "asc: s.run:4: RESTORE_SNAPSHOT: no snapshot made yet"},
        {"file lines.txt\nSNAPSHOT_STATE\nRESTORE_SNAPSHOT 1463008832\n", "SNAPSHOT_STATE 0 = 1\n",
         "asc: s.run:3: RESTORE_SNAPSHOT: 1463008832 is no snapshot"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that no script finds what an earlier one left.
        TempDir dir;
        WriteFile(dir.File("lines.txt"), kLines);
        WriteFile(dir.File("s.run"), c.script);
        AscResult result = RunAsc(dir.path(), "run s.run");
        EXPECT_EQ(result.status, 1) << c.script;
        EXPECT_EQ(result.out, c.out) << c.script;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

// --strict stops at the first operation that answers an error, as sh -e does;
// without it the run goes on and succeeds.
TEST(Run, StrictStopsAtTheFirstFailedOperation) {
    TempDir dir;
    WriteFile(dir.File("lines.txt"), kLines);
    // The second OPEN fails with 38 because the file is already open. The CLOSE after it tells the
    // two modes apart: it answers 0 in the lenient run and does not appear in the strict ones.
    const std::string script = "file lines.txt\nOPEN 0x20\nOPEN 0x20\nCLOSE\n";
    WriteFile(dir.File("s.run"), script);
    AscResult strict = RunAsc(dir.path(), "run --strict s.run");
    EXPECT_EQ(strict.status, 1);
    // The failed operation's answer is still printed before the run stops; the reason for stopping
    // goes to standard error.
    EXPECT_EQ(strict.out, "OPEN 0\nOPEN 38\n");
    EXPECT_EQ(strict.err, "asc: s.run:3: stopped: OPEN answered 38\n");
    // The same script through standard input is counted in the same lines, with <stdin> in place
    // of a file name.
    AscResult typed = RunAsc(dir.path(), "run --strict", script);
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.out, "OPEN 0\nOPEN 38\n");
    EXPECT_EQ(typed.err, "asc: <stdin>:3: stopped: OPEN answered 38\n");
    AscResult lenient = RunAsc(dir.path(), "run s.run");
    EXPECT_EQ(lenient.status, 0);
    EXPECT_EQ(lenient.out, "OPEN 0\nOPEN 38\nCLOSE 0\n");
}

// ---------------------------------------------------------------------------
// What every command shares
// ---------------------------------------------------------------------------

// An operation's failure names the file, the operation, the host code, its
// message and the system's own reason, which tells apart what one code covers.
TEST(Errors, NameTheFileTheOperationTheCodeItsMessageAndTheSystemsReason) {
    struct Case {
        const char* arguments;
        const char* expected;
    };
    // Neither half of a message is enough alone. Codes 2 and 3 come with the same system reason,
    // so only the code tells a missing file from a missing directory; for code 5 it is the reason
    // that says the name is a directory.
    const Case cases[] = {
        {"cat missing.txt", "asc: missing.txt: OPEN: 2 File not found (No such file or directory)\n"},
        {"cat adir", "asc: adir: OPEN: 5 Access denied (Is a directory)\n"},
        {"cat nodir/x.txt", "asc: nodir/x.txt: OPEN: 3 Path not found (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Made for every case though only one names it; nodir is left out, which is what gives
        // code 3.
        ASSERT_EQ(std::system(("mkdir '" + dir.File("adir") + "'").c_str()), 0);
        AscResult result = RunAsc(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments;
        EXPECT_EQ(result.err, c.expected) << c.arguments;
    }
}

// The text is taken from the runtime and not written out here, so a message reworded on one side
// only fails this test.
TEST(Errors, MessagesUseTheRuntimesTexts) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "cat missing.txt");
    EXPECT_NE(result.err.find(std::string(": 2 ") + qk7::ErrorMessage(2) + " ("), std::string::npos) << result.err;
}

// Usage errors are asc's own lines and exit with 2, apart from failures (1);
// each names the help of the command given.
TEST(Errors, BadOptionsAreRefusedByTheCommandLine) {
    TempDir dir;
    struct Case {
        const char* arguments;
        const char* help;
    };
    // The files named here are never made. A status of 2 rather than 1 therefore also shows that
    // the arguments are refused before a file is opened. Where no known command is given, as for
    // nonsense or the empty line, the general help is named.
    const Case cases[] = {
        {"cat --reclen 0 t.txt", "asc cat --help"}, {"cat --mode zz t.txt", "asc cat --help"},
        {"copy only-one.txt", "asc copy --help"},   {"nonsense", "asc --help"},
        {"cat --eol dos t.txt", "asc cat --help"},  {"copy --to-eol auto a b", "asc copy --help"},
        {"check", "asc check --help"},              {"run --no-such-option", "asc run --help"},
        {"", "asc --help"},
    };
    for (const Case& c : cases) {
        AscResult result = RunAsc(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments;
        EXPECT_EQ(result.err.rfind("asc: ", 0), 0u) << c.arguments << ": " << result.err;
        // The "see " before and the line end after pin the exact help: "see asc --help" would not
        // pass for "see asc cat --help".
        EXPECT_NE(result.err.find(std::string("see ") + c.help + "\n"), std::string::npos) << c.arguments << ": " << result.err;
    }
}

// Help that is asked for is a success on standard output, unlike the empty command line, which is
// a usage error with status 2.
TEST(Conventions, VersionAndHelpSucceedOnStandardOutput) {
    TempDir dir;
    AscResult version = RunAsc(dir.path(), "--version");
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("asc ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
    for (const char* arguments : {"--help", "copy --help", "check --help"}) {
        AscResult help = RunAsc(dir.path(), arguments);
        EXPECT_EQ(help.status, 0) << arguments;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << arguments;
    }
}

// ---------------------------------------------------------------------------
// asc info
// ---------------------------------------------------------------------------

TEST(Info, ShowsTheRegistrationRecord) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "info");
    EXPECT_EQ(result.status, 0);
    // Each part is looked for anywhere in the output, so their order is not checked, but the
    // padding blanks inside a part are. Operations and types appear as a name with its code in
    // hexadecimal.
    for (const char* part : {"driver        ASCII\n", "module        QK7ASCX.DLL\n", "description   ASCII (Text)\n",
                             "block sizes   field 50, key 33, key entry 24, file 214 bytes\n", "NEXT(0x18)",
                             "SETPROP(0x47)", "DISCARD_SNAPSHOT(0x66)", "STRING(0x12)", "GROUP(0x16)"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
}

// Installed, asc finds its two libraries from anywhere.
TEST(Install, TheInstalledAscRunsFromAnywhere) {
    TempDir dir;
    // QK_CMAKE and QK_BINARY_DIR are string literals joined to their neighbours when compiled. The
    // install goes to p in the scratch directory, so nothing on the machine is changed.
    AscResult installed = RunShell(dir.path(), "'" QK_CMAKE "' --install '" QK_BINARY_DIR "' --prefix '" + dir.File("p") + "'");
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    WriteFile(dir.File("t.txt"), "one\ntwo\n");
    // Run from / with QK_DRIVER unset, asc gets no help from the working directory or the
    // environment in finding its libraries. The && makes the status cover both calls.
    AscResult result = RunShell("/", "env -u QK_DRIVER PATH=/usr/bin:/bin '" + dir.File("p/bin/asc") + "' cat '" +
                                         dir.File("t.txt") + "' && env -u QK_DRIVER '" + dir.File("p/bin/asc") + "' info");
    EXPECT_EQ(result.status, 0) << result.err;
    // The output of info follows that of cat directly. The bin/../lib in the path shows that the
    // library was found from the place of the asc program itself.
    EXPECT_EQ(result.out.rfind("one\ntwo\nlibrary       " + dir.File("p/bin/../lib/libqk7ascx.so"), 0), 0u) << result.out;
    EXPECT_NE(result.out.find("driver        ASCII\n"), std::string::npos) << result.out;
}

// The empty third argument is standard input; the fourth sets the environment. A driver named
// there that will not load is an error, with no fall back to the installed one.
TEST(Info, ReportsADriverThatCannotBeLoaded) {
    TempDir dir;
    AscResult result = RunAsc(dir.path(), "info", "", "QK_DRIVER=/nonexistent/libnone.so");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Only the path is compared, since the reason after it is worded by the system's loader.
    EXPECT_EQ(result.err.rfind("asc: /nonexistent/libnone.so: ", 0), 0u) << result.err;
}

}  // namespace
