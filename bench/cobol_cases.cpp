// GnuCOBOL's LINE SEQUENTIAL files: two small programs that the benchmark
// writes and compiles at run time, timed as whole processes (their start-up,
// a few milliseconds, is included).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/bench_cases.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child sees
// the variables set with setenv.
extern char** environ;

namespace {

// Counts the records of BENCH_IN (80-byte records, as the driver's).
constexpr const char* kReadProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. BENCHREAD.
ENVIRONMENT DIVISION.
INPUT-OUTPUT SECTION.
FILE-CONTROL.
    SELECT IN-FILE ASSIGN TO IN-PATH
        ORGANIZATION IS LINE SEQUENTIAL.
DATA DIVISION.
FILE SECTION.
FD IN-FILE.
01 IN-REC PIC X(80).
WORKING-STORAGE SECTION.
01 IN-PATH PIC X(4096).
01 AT-END PIC X VALUE 'N'.
01 REC-COUNT PIC 9(10) VALUE 0.
PROCEDURE DIVISION.
    ACCEPT IN-PATH FROM ENVIRONMENT "BENCH_IN".
    OPEN INPUT IN-FILE.
    PERFORM UNTIL AT-END = 'Y'
        READ IN-FILE
            AT END MOVE 'Y' TO AT-END
            NOT AT END ADD 1 TO REC-COUNT
        END-READ
    END-PERFORM.
    CLOSE IN-FILE.
    DISPLAY REC-COUNT.
    STOP RUN.
)";

// Reads BENCH_IN and WRITEs every record to BENCH_OUT.
constexpr const char* kCopyProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. BENCHCOPY.
ENVIRONMENT DIVISION.
INPUT-OUTPUT SECTION.
FILE-CONTROL.
    SELECT IN-FILE ASSIGN TO IN-PATH
        ORGANIZATION IS LINE SEQUENTIAL.
    SELECT OUT-FILE ASSIGN TO OUT-PATH
        ORGANIZATION IS LINE SEQUENTIAL.
DATA DIVISION.
FILE SECTION.
FD IN-FILE.
01 IN-REC PIC X(80).
FD OUT-FILE.
01 OUT-REC PIC X(80).
WORKING-STORAGE SECTION.
01 IN-PATH PIC X(4096).
01 OUT-PATH PIC X(4096).
01 AT-END PIC X VALUE 'N'.
01 REC-COUNT PIC 9(10) VALUE 0.
PROCEDURE DIVISION.
    ACCEPT IN-PATH FROM ENVIRONMENT "BENCH_IN".
    ACCEPT OUT-PATH FROM ENVIRONMENT "BENCH_OUT".
    OPEN INPUT IN-FILE.
    OPEN OUTPUT OUT-FILE.
    PERFORM UNTIL AT-END = 'Y'
        READ IN-FILE
            AT END MOVE 'Y' TO AT-END
            NOT AT END
                WRITE OUT-REC FROM IN-REC
                ADD 1 TO REC-COUNT
        END-READ
    END-PERFORM.
    CLOSE IN-FILE OUT-FILE.
    DISPLAY REC-COUNT.
    STOP RUN.
)";

// Writes source to directory as name.cob, compiles it to an executable beside it and sets *program
// to that path. On failure *why receives what cobc wrote to its log.
bool Compile(const std::string& directory, const char* name, const char* source, std::string* program,
             std::string* why) {
    std::string sourcePath = directory + "/" + name + ".cob";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // source before cobc opens it.
    std::ofstream(sourcePath) << source;
    *program = directory + "/" + name;
    // -x asks for an executable rather than a loadable module, and -free is needed because the
    // program text starts in the first column. The quotes keep a path with blanks in one piece.
    std::string command = "cobc -x -free -O2 -o '" + *program + "' '" + sourcePath + "' 2>'" + directory +
                          "/cobc.log'";
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(directory + "/cobc.log");
        std::stringstream text;
        text << log.rdbuf();
        *why = std::string("cobc failed on ") + name + ".cob: " + text.str();
        return false;
    }
    return true;
}

// Runs program with BENCH_IN and BENCH_OUT set, its output in outputPath;
// answers the record count it displays.
Measurement RunProgram(const BenchContext& context, const std::string& program, const std::string& output) {
    Measurement m;
    std::string countPath = context.directory + "/cobol-count.txt";
    // These change the benchmark's own environment, which the child inherits. The 1 replaces the
    // values left by an earlier run.
    setenv("BENCH_IN", context.input.c_str(), 1);
    setenv("BENCH_OUT", output.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes this file. O_TRUNC empties it first, so a shorter output
    // leaves no digits of an earlier count behind.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, countPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The clock covers creating the process, its whole run and the wait for its end; reading the
    // count back comes after it has stopped.
    double start = Now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    int status = 0;
    // pid is meaningful only after a successful spawn, so there is nothing to wait for otherwise.
    if (spawned == 0) waitpid(pid, &status, 0);
    m.seconds = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    // WEXITSTATUS has a meaning only for a process that exited by itself, so WIFEXITED is tested
    // before it.
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.error = program + " did not run to its end";
        return m;
    }
    std::ifstream count(countPath);
    // The program displays a ten-digit field such as 0001000000. The stream reads decimal by
    // default, so the leading zeros do not make it octal and the result is 1000000.
    count >> m.records;
    return m;
}

}  // namespace

// Looks for cobc on the path first, so that a missing compiler is reported as such and not as a
// failed compile. The second program is compiled only when the first succeeded.
bool CompileCobol(BenchContext* context, std::string* why) {
    if (std::system("command -v cobc >/dev/null 2>&1") != 0) {
        *why = "cobc (GnuCOBOL) is not installed";
        return false;
    }
    return Compile(context->directory, "benchread", kReadProgram, &context->cobolRead, why) &&
           Compile(context->directory, "benchcopy", kCopyProgram, &context->cobolCopy, why);
}

// The reading program never looks at BENCH_OUT, so /dev/null merely fills the argument.
Measurement CobolRead(const BenchContext& context) { return RunProgram(context, context.cobolRead, "/dev/null"); }

// Its time covers reading the input as well as writing the copy, since one program does both.
Measurement CobolCopy(const BenchContext& context) {
    return RunProgram(context, context.cobolCopy, context.directory + "/cobol-write.txt");
}
