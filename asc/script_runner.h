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
#include <map>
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

    // The error code that the last operation answered (0 before any).
    ErrorCode lastError() const { return lastError_; }
    const std::string& lastOperationName() const { return lastOperationName_; }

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
    // The snapshots this run made and has not discarded, by the number the
    // run gave each (1, 2, ...): a snapshot is an object of the driver's, so
    // only these may be handed back to it.
    std::map<uint32_t, uint32_t> liveSnapshots_;
    uint32_t snapshotsMade_ = 0;
    uint32_t lastSnapshot_ = 0;  // the run's number of the last SNAPSHOT_STATE; 0: none
    bool remoteInstalled_ = false;
    ErrorCode lastError_ = kOk;
    std::string lastOperationName_;
};
