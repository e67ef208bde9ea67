// asc run: runs a script of operations (script.h), one a line, from a file
// or from standard input.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <iostream>
#include <memory>
#include <string>

#include "asc/code_page_options.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/report.h"
#include "asc/script_runner.h"

namespace {

struct RunOptions {
    std::string script;  // empty: standard input
    bool strict = false; // stop at the first operation that answers an error
    CodePageOptions pages;  // for the script's FILEs declared oem
};

void ReportLine(const std::string& name, int line, const std::string& error) {
    ReportProblem(name + ":" + std::to_string(line) + ": " + error);
}

// A script file is parsed whole before anything runs, so a mistake on a
// late line never leaves a half-done run behind. Standard input runs line
// by line, so a user can type operations and see each answer at once.
// Under --strict, as sh -e does: after an operation that answered an error
// code, the run stops with status 1 (its line is printed first).
bool StoppedByStrict(const RunOptions& options, const ScriptRunner& runner, const std::string& name,
                     const Statement& statement) {
    if (!options.strict || statement.kind != StatementKind::kOperation || runner.lastError() == kOk) return false;
    ReportLine(name, statement.line,
               std::string("stopped: ") + runner.lastOperationName() + " answered " + std::to_string(runner.lastError()));
    return true;
}

// Reads the whole script file. A directory, or a file whose reading fails
// (/proc/self/mem), is an error of the run, said with the system's reason,
// never an empty script.
bool ReadScript(const std::string& name, std::string* text) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    int err = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    char block[64 * 1024];
    while (err == 0) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        text->append(block, size_t(n));
    }
    if (fd >= 0) close(fd);
    if (err != 0) ReportProblem(name + ": cannot be read: " + std::strerror(err));
    return err == 0;
}

int RunScript(const RunOptions& options) {
    // A script may declare OEM files at any line: the pages are chosen when
    // asked for, and otherwise left to the first conversion.
    const bool pagesGiven = options.pages.oemPage != 0 || options.pages.ansiPage != 0;
    if (const int status = pagesGiven ? UseChosenCodePages(options.pages) : 0; status != 0) return status;
    auto driver = LoadDriver();
    if (!driver) return 1;
    ScriptRunner runner(driver->record()->entry, stdout);
    std::string error;
    if (!options.script.empty() && options.script != "-") {
        std::string text;
        if (!ReadScript(options.script, &text)) return 1;
        std::istringstream in(text);
        std::vector<Statement> statements;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            Statement statement;
            if (!ParseStatement(line, number, &statement, &error)) {
                ReportLine(options.script, number, error);
                return 1;
            }
            statements.push_back(std::move(statement));
        }
        for (const Statement& statement : statements) {
            if (!runner.Run(statement, &error)) {
                ReportLine(options.script, statement.line, error);
                return 1;
            }
            if (StoppedByStrict(options, runner, options.script, statement)) return 1;
        }
        return 0;
    }
    std::string line;
    for (int number = 1; std::getline(std::cin, line); ++number) {
        Statement statement;
        if (!ParseStatement(line, number, &statement, &error) || !runner.Run(statement, &error)) {
            ReportLine("<stdin>", number, error);
            return 1;
        }
        std::fflush(stdout);
        if (StoppedByStrict(options, runner, "<stdin>", statement)) return 1;
    }
    return 0;
}

}  // namespace

void AddRunCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand(
        "run", "Run operations from SCRIPT (standard input without it), one a line, printing one "
               "line per operation: NAME CODE[ = ANSWER][ \"TEXT\"][ [RECORD]].");
    command->add_option("SCRIPT", options->script, "the script to run (none or -: standard input)");
    command->add_flag("--strict", options->strict,
                      "stop with status 1 at the first operation that answers an error code (as sh -e)");
    AddCodePageOptions(command, &options->pages);
    command->footer(
        "Lines:\n"
        "  # comment\n"
        "  file PATH [reclen=N] [driver=\"TEXT\"] [owner=\"TEXT\"] [create] [oem] [fields=NAME:LEN,...]\n"
        "  key NAME [label=\"TEXT\"] [components=1,2]\n"
        "  remote install [LOCATION ...]      remote register \"LOCATION\"\n"
        "  OPERATION [NUMBER | \"TEXT\"] ...    e.g. OPEN 0x42, SET, NEXT, POINTER, SEND \"CLIP=OFF\",\n"
        "                                     ADD \"record text\", PUT_LENGTH \"text\" 1 3, REGET \"\\x08\\0\\0\\0\"\n"
        "  GETPROP NUMBER [INDEX]   SETPROP NUMBER [INDEX] \"VALUE\"\n"
        "  GETPROP_KEY KEY NUMBER [COMPONENT]   SETPROP_KEY KEY NUMBER \"VALUE\"\n"
        "Texts take C escapes (\\t \\r \\n \\0 \\\\ \\\" \\] \\xHH); numbers are decimal or 0x hex.");
    command->callback([action, options] { *action = [options] { return RunScript(*options); }; });
}
