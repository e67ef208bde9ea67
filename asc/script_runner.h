// Runs the statements of an asc run script and prints one line per operation:
//   NAME CODE[ = ANSWER][ "TEXT"][ [RECORD]]
// the answer for operations that answer a number (for one that answers a
// text as well, only when the number is not 0), the text for those that
// owe one, the record (trailing blanks removed) after a successful NEXT,
// GET, GET_LENGTH or REGET; texts and records with the escapes of
// text_escape.h.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "asc/host_file.h"
#include "asc/script.h"

class ScriptRunner {
public:
    ScriptRunner(DriverEntry entry, std::FILE* output);
    ~ScriptRunner();

    // Runs one statement. False with *error set when the statement cannot
    // run where it stands (no FILE declared yet, an unknown key, a key line
    // after the FILE was used); an operation that answers an error code is
    // not such a failure.
    [[nodiscard]] bool Run(const Statement& statement, std::string* error);

private:
    [[nodiscard]] bool Declare(std::string* error);
    [[nodiscard]] bool RunOperation(const Statement& statement, std::string* error);

    DriverEntry entry_;
    std::FILE* output_;
    // Every FILE of the script stays declared until the end, so two FILEs can
    // share one text file.
    std::vector<std::unique_ptr<HostFile>> files_;
    FileSetup pending_;          // the last file line, until its first operation
    bool havePending_ = false;
    uint32_t lastSnapshot_ = 0;  // from the last SNAPSHOT_STATE
    bool remoteInstalled_ = false;
};
